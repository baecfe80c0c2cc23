# SPDX-License-Identifier: MIT
# Turns a form description into a C++ file that registers it as a resource, so the
# program carries its form and never reads it from disk.
#   cmake -DINPUT=Unit1.form -DOUTPUT=Unit1_form.cpp -DCLASS=TForm1 -P EmbedForm.cmake
file(READ "${INPUT}" description)
if(description MATCHES "\\)moonpeek_form\"")
  message(FATAL_ERROR "${INPUT} holds the raw string's closing delimiter")
endif()
file(WRITE "${OUTPUT}.tmp"
  "#include \"platform/vcl/Resources.h\"\n"
  "namespace {\n"
  "const TFormResource resource(\"${CLASS}\", R\"moonpeek_form(${description})moonpeek_form\");\n"
  "}  // namespace\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
