// SPDX-License-Identifier: MIT
// The built program started where no display can be had: it must say so in one line on
// standard error, naming the display, and end with exit code 1, not abort with a core.
// Nothing else may come before that line, whatever is installed: libwayland, which Qt's
// Wayland plugin loads, prints a line of its own when there is no runtime folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/CaseName.h"
#include "tests/support/ChildProcess.h"

namespace {

// An X display number with no server: neither its socket nor its lock file exists.
std::string FreeDisplay() {
  for (int number = 4242;; ++number) {
    struct stat info;
    const std::string n = std::to_string(number);
    if (stat(("/tmp/.X11-unix/X" + n).c_str(), &info) != 0 &&
        stat(("/tmp/.X" + n + "-lock").c_str(), &info) != 0) {
      return ":" + n;
    }
  }
}

const std::string kNoServer = FreeDisplay();

// A runtime folder of the test's own, so that no compositor of the machine's session is
// found in it; the rows that want none remove it.
class RuntimeFolder {
 public:
  RuntimeFolder() {
    std::string pattern = std::filesystem::temp_directory_path() / "moonpeek-runtime.XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~RuntimeFolder() {
    if (!path_.empty()) std::filesystem::remove_all(path_);
  }
  RuntimeFolder(const RuntimeFolder&) = delete;
  RuntimeFolder& operator=(const RuntimeFolder&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

const RuntimeFolder runtimeFolder;

struct NoDisplayCase {
  const char* name;
  EnvChanges environment;
  std::string line;
  friend void PrintTo(const NoDisplayCase& c, std::ostream* os) { *os << c.name; }
};

class NoDisplay : public testing::TestWithParam<NoDisplayCase> {};

// What every failed start must show: the program's own one line, exit code 1, no signal.
void ExpectOneLineAndExitCodeOne(const ChildResult& run, const std::string& line) {
  ASSERT_TRUE(run.started);
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.signal, 0) << strsignal(run.signal);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, line + "\n");
  EXPECT_EQ(run.out, "");
}

TEST_P(NoDisplay, SaysWhichDisplayInOneLineAndExitsWithOne) {
  // Only what the row names picks the display: nothing of the test's own session.
  EnvChanges environment = {{"DISPLAY", std::nullopt},
                            {"WAYLAND_DISPLAY", std::nullopt},
                            {"QT_QPA_PLATFORM", std::nullopt},
                            {"XDG_SESSION_TYPE", std::nullopt},
                            {"QT_FATAL_WARNINGS", std::nullopt},
                            {"QT_DEBUG_PLUGINS", std::nullopt},
                            {"XDG_RUNTIME_DIR", runtimeFolder.Path()}};
  for (const auto& [name, value] : GetParam().environment) environment[name] = value;

  const ChildResult run = RunChild({MOONPEEK_PROGRAM}, environment);

  ExpectOneLineAndExitCodeOne(run, GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Environments, NoDisplay,
    testing::Values(
        NoDisplayCase{"DisplayUnset", {}, "moonpeek: cannot open display (DISPLAY is not set)"},
        NoDisplayCase{
            "DisplayEmpty", {{"DISPLAY", ""}}, "moonpeek: cannot open display (DISPLAY is empty)"},
        NoDisplayCase{"DisplayWithoutServer",
                      {{"DISPLAY", kNoServer}},
                      "moonpeek: cannot open display \"" + kNoServer + "\""},
        NoDisplayCase{"UnknownWindowSystem",
                      {{"QT_QPA_PLATFORM", "bogus"}, {"DISPLAY", kNoServer}},
                      "moonpeek: cannot open a display through window system \"bogus\""},
        NoDisplayCase{"EveryWindowSystemOfAListFails",
                      {{"QT_QPA_PLATFORM", "bogus;xcb"}, {"DISPLAY", kNoServer}},
                      "moonpeek: cannot open a display through window system \"bogus\" or "
                      "display \"" +
                          kNoServer + "\""},
        NoDisplayCase{"WaylandDisplayEmptyNamesNone",
                      {{"WAYLAND_DISPLAY", ""}},
                      "moonpeek: cannot open display (DISPLAY is not set)"},
        NoDisplayCase{"WaylandDisplayWithoutServer",
                      {{"WAYLAND_DISPLAY", "moonpeek-no-such-wayland"}},
                      "moonpeek: cannot open Wayland display \"moonpeek-no-such-wayland\" or "
                      "display (DISPLAY is not set)"},
        NoDisplayCase{"WaylandAskedForWithoutDisplay",
                      {{"QT_QPA_PLATFORM", "wayland"}},
                      "moonpeek: cannot open Wayland display (WAYLAND_DISPLAY is not set)"},
        NoDisplayCase{
            "WaylandAskedForWithoutServer",
            {{"QT_QPA_PLATFORM", "wayland"}, {"WAYLAND_DISPLAY", "moonpeek-no-such-wayland"}},
            "moonpeek: cannot open Wayland display \"moonpeek-no-such-wayland\""},
        NoDisplayCase{"WaylandDisplayWithoutRuntimeFolder",
                      {{"WAYLAND_DISPLAY", "moonpeek-no-such-wayland"}, {"XDG_RUNTIME_DIR", {}}},
                      "moonpeek: cannot open Wayland display \"moonpeek-no-such-wayland\" or "
                      "display (DISPLAY is not set)"},
        NoDisplayCase{"WaylandAskedForWithoutDisplayOrRuntimeFolder",
                      {{"QT_QPA_PLATFORM", "wayland"}, {"XDG_RUNTIME_DIR", {}}},
                      "moonpeek: cannot open Wayland display (WAYLAND_DISPLAY is not set)"},
        NoDisplayCase{"WaylandAskedForWithoutRuntimeFolder",
                      {{"QT_QPA_PLATFORM", "wayland"},
                       {"WAYLAND_DISPLAY", "moonpeek-no-such-wayland"},
                       {"XDG_RUNTIME_DIR", {}}},
                      "moonpeek: cannot open Wayland display \"moonpeek-no-such-wayland\""}),
    CaseName());

// A listening socket where a compositor's would be: enough for the program to see that
// the display answers. Nothing is ever accepted on it.
class FakeCompositor {
 public:
  explicit FakeCompositor(const std::string& path) : path_(path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    listening_ = fd_ >= 0 &&
                 bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                 listen(fd_, 8) == 0;
  }
  ~FakeCompositor() {
    if (fd_ >= 0) close(fd_);
    if (listening_) unlink(path_.c_str());
  }
  FakeCompositor(const FakeCompositor&) = delete;
  FakeCompositor& operator=(const FakeCompositor&) = delete;
  bool Listening() const { return listening_; }

 private:
  std::string path_;
  int fd_ = -1;
  bool listening_ = false;
};

// The program as it runs where qt6-wayland is not installed, on any machine: a copy of it
// beside a qt.conf that sends Qt to a plugin folder holding every platform plugin of the
// machine's Qt but the Wayland ones.
class ProgramWithoutWaylandPlugin {
 public:
  ProgramWithoutWaylandPlugin() {
    namespace fs = std::filesystem;
    const fs::path platforms = folder_.Path() + "/plugins/platforms";
    fs::create_directories(platforms);
    for (const fs::directory_entry& plugin :
         fs::directory_iterator(fs::path(MOONPEEK_QT_PLUGINS) / "platforms")) {
      const std::string name = plugin.path().filename().string();
      if (name.find("wayland") == std::string::npos) fs::create_symlink(plugin, platforms / name);
    }
    std::ofstream(folder_.Path() + "/qt.conf") << "[Paths]\nPlugins = plugins\n";
    program_ = folder_.Path() + "/moonpeek";
    fs::copy_file(MOONPEEK_PROGRAM, program_);
  }
  const std::string& Path() const { return program_; }

 private:
  RuntimeFolder folder_;
  std::string program_;
};

struct MissingPluginCase {
  const char* name;
  EnvChanges environment;
  std::string line;
  friend void PrintTo(const MissingPluginCase& c, std::ostream* os) { *os << c.name; }
};

class MissingWaylandPlugin : public testing::TestWithParam<MissingPluginCase> {};

// The compositor's runtime folder; a row may name its socket by its whole path instead.
const RuntimeFolder compositorRuntime;
const std::string kCompositorSocket = compositorRuntime.Path() + "/moonpeek-wayland";

TEST_P(MissingWaylandPlugin, NamesThePluginAndItsPackageWhenTheCompositorAnswers) {
  const FakeCompositor compositor(kCompositorSocket);
  ASSERT_TRUE(compositor.Listening()) << std::strerror(errno);
  const ProgramWithoutWaylandPlugin program;
  EnvChanges environment = {{"DISPLAY", std::nullopt},
                            {"WAYLAND_DISPLAY", "moonpeek-wayland"},
                            {"QT_QPA_PLATFORM", std::nullopt},
                            {"XDG_SESSION_TYPE", std::nullopt},
                            {"QT_FATAL_WARNINGS", std::nullopt},
                            {"QT_DEBUG_PLUGINS", std::nullopt},
                            {"QT_PLUGIN_PATH", std::nullopt},
                            {"QT_QPA_PLATFORM_PLUGIN_PATH", std::nullopt},
                            {"XDG_RUNTIME_DIR", compositorRuntime.Path()}};
  for (const auto& [name, value] : GetParam().environment) environment[name] = value;

  const ChildResult run = RunChild({program.Path()}, environment);

  ExpectOneLineAndExitCodeOne(run, GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Environments, MissingWaylandPlugin,
    testing::Values(
        MissingPluginCase{"WaylandAskedFor",
                          {{"QT_QPA_PLATFORM", "wayland"}},
                          "moonpeek: cannot open Wayland display \"moonpeek-wayland\" without "
                          "the platform plugin \"wayland\" (Debian package qt6-wayland)"},
        MissingPluginCase{"WaylandEglAskedFor",
                          {{"QT_QPA_PLATFORM", "wayland-egl"}},
                          "moonpeek: cannot open Wayland display \"moonpeek-wayland\" without "
                          "the platform plugin \"wayland-egl\" (Debian package qt6-wayland)"},
        MissingPluginCase{"NoneAskedForAndNoXServer",
                          {{"DISPLAY", kNoServer}},
                          "moonpeek: cannot open Wayland display \"moonpeek-wayland\" without "
                          "the platform plugin \"wayland\" (Debian package qt6-wayland) or "
                          "display \"" +
                              kNoServer + "\""},
        // libwayland takes an absolute name as the socket itself, with no runtime folder.
        MissingPluginCase{"AbsoluteDisplayPathWithoutRuntimeFolder",
                          {{"WAYLAND_DISPLAY", kCompositorSocket}, {"XDG_RUNTIME_DIR", {}}},
                          "moonpeek: cannot open Wayland display \"" + kCompositorSocket +
                              "\" without the platform plugin \"wayland\" (Debian package "
                              "qt6-wayland) or display (DISPLAY is not set)"}),
    CaseName());

}  // namespace
