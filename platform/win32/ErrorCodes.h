// SPDX-License-Identifier: MIT
// The system error codes the base services set, with their texts; the values are the
// platform's own.
#pragma once

#include "platform/win32/MessageTable.h"

// Every code one of our layers can set has a text; callers show these to users, so they
// say what went wrong in plain words.
#define MOONPEEK_SYSTEM_ERRORS(X)                                                         \
  X(ERROR_SUCCESS, 0, "The operation completed successfully.")                            \
  X(ERROR_INVALID_HANDLE, 6, "The handle is not valid.")                                  \
  X(ERROR_NOT_ENOUGH_MEMORY, 8, "There is not enough memory to complete this operation.") \
  X(ERROR_INVALID_PARAMETER, 87, "A parameter is not valid.")                             \
  X(ERROR_INSUFFICIENT_BUFFER, 122, "The buffer given is too small for the result.")      \
  X(ERROR_MR_MID_NOT_FOUND, 317, "The message table holds no text for this message number.")

MOONPEEK_SYSTEM_ERRORS(MOONPEEK_ERROR_CONSTANT)
