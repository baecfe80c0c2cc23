// SPDX-License-Identifier: MIT
// Reads a message catalog as the program does and looks one text up in it, the one a file
// holds; prints, as JSON, the seconds that took and how far it raised the process's peak
// resident memory.
//   catalog-bench CATALOG TEXT_FILE
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "platform/win32/MoCatalog.h"

namespace {

// The peak resident memory, VmHWM, which "5" written to clear_refs sets back to what is
// resident now: reading the text to look up must not count.
long PeakKib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: catalog-bench CATALOG TEXT_FILE\n");
    return 2;
  }
  std::ifstream file(argv[2], std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ResetPeak();
  const long before = PeakKib();
  const auto start = std::chrono::steady_clock::now();
  const std::optional<MoCatalog> catalog = MoCatalog::Read(argv[1]);
  const std::optional<std::string_view> found =
      catalog ? catalog->Find(text) : std::optional<std::string_view>();
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("{\"seconds\": %.6f, \"peak_growth_kib\": %ld, \"read\": %s, \"found\": %s}\n",
              took.count(), PeakKib() - before, catalog ? "true" : "false",
              found ? "true" : "false");
  return 0;
}
