// SPDX-License-Identifier: MIT
#include "platform/vcl/Application.h"
#include "src/Unit1.h"

int main() {
  Application->Initialize();
  Application->CreateForm(Form1);
  Application->Run();
  return 0;
}
