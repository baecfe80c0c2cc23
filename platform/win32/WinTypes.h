// SPDX-License-Identifier: MIT
// The base services' scalar types, so signatures read as the platform's do.
#pragma once

#include <cstdint>

using DWORD = std::uint32_t;
using UINT = unsigned int;
using BOOL = bool;
