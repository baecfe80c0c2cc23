// SPDX-License-Identifier: MIT
// Fetches one URL with FetchPageText, as the program's button does, and prints how long it
// took and how long the text is. The benchmarks time it against curl on the same body.
//   fetch-bench URL
#include <chrono>
#include <cstdio>

#include "platform/rtl/Exception.h"
#include "src/Unit1.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fetch-bench URL\n");
    return 2;
  }
  std::string text;
  const auto start = std::chrono::steady_clock::now();
  try {
    FetchPageText(AgentText, argv[1], text);
  } catch (const Exception& e) {
    std::fprintf(stderr, "fetch-bench: %s\n", e.Message().c_str());
    return 1;
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("{\"seconds\": %.6f, \"text_bytes\": %zu}\n", took.count(), text.size());
  return 0;
}
