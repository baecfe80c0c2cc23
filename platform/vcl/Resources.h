// SPDX-License-Identifier: MIT
// Resources compiled into the program: form descriptions by class name, icons by name.
#pragma once

#include <string>

void RegisterFormResource(const std::string& ClassName, std::string Description);
const std::string* FindFormResource(const std::string& ClassName);

// An icon as XPM data: X11's pixmap format, text that a source file can hold and that the
// toolkit reads.
void RegisterIconResource(const std::string& Name, const char* const* Xpm);
const char* const* FindIconResource(const std::string& Name);

// Registers a resource while the program starts, from the file that holds it.
struct TFormResource {
  TFormResource(const char* ClassName, const char* Description) {
    RegisterFormResource(ClassName, Description);
  }
};
struct TIconResource {
  TIconResource(const char* Name, const char* const* Xpm) { RegisterIconResource(Name, Xpm); }
};
