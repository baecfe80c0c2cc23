// SPDX-License-Identifier: MIT
// Fetches one URL with FetchPageText, as the program's button does, and prints how long it
// took and how long the text is. The benchmarks time it against curl on the same body.
//   fetch-bench URL [WARM_URL]
// With WARM_URL, that page is fetched first and not timed, so that the timing leaves out
// what the process sets up once (libcurl's global state, the code page's converters), as
// curl's own time_total does; about 3.5 ms here, 6 % of a 128 MiB fetch.
#include <chrono>
#include <cstdio>

#include "platform/rtl/Exception.h"
#include "src/Unit1.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: fetch-bench URL [WARM_URL]\n");
    return 2;
  }
  std::string text;
  try {
    if (argc == 3) FetchPageText(AgentText, argv[2], text);
  } catch (const Exception& e) {
    std::fprintf(stderr, "fetch-bench: %s: %s\n", argv[2], e.Message().c_str());
    return 1;
  }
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
