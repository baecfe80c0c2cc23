// SPDX-License-Identifier: MIT
// Decoding UTF-8 bytes into UTF-16 wide text.
#pragma once

#include <string>
#include <string_view>

// Decodes well-formed UTF-8 as the Unicode standard defines it; characters beyond the
// Basic Multilingual Plane become surrogate pairs. An ill-formed or cut-off sequence adds
// nothing, and decoding goes on after it, so one bad byte never costs its neighbours.
std::u16string Utf8Decode(std::string_view S);
