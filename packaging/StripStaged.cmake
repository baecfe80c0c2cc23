# SPDX-License-Identifier: MIT
# Run by CPack on its staging folder before it packs it: strips the program there the way
# Debian's dh_strip does, so the package holds no symbols and no .comment or .note section.
file(GLOB_RECURSE programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/moonpeek")
if(NOT programs)
  message(FATAL_ERROR "no bin/moonpeek under ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
foreach(program IN LISTS programs)
  execute_process(
    COMMAND "${CPACK_MOONPEEK_STRIP}" --remove-section=.comment --remove-section=.note
            "${program}"
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
