// SPDX-License-Identifier: MIT
// A window manager in name only, for the end-to-end tests: it announces on the root window
// that it keeps _NET_FRAME_EXTENTS, then, for each window id read from standard input, sets
// that window's frame extents, and does nothing else. It neither reparents, moves nor resizes
// a window, so no ConfigureNotify comes with the change, as one may not from a real window
// manager. It prints "ready" once announced, and "framed ID" after each change.
//   frame-extents-wm LEFT RIGHT TOP BOTTOM
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

bool ReadCount(const char* text, long& value) {
  char* end = nullptr;
  value = std::strtol(text, &end, 10);
  return *text != '\0' && *end == '\0' && value >= 0;
}

}  // namespace

int main(int argc, char** argv) {
  long extents[4];
  if (argc != 5 || !ReadCount(argv[1], extents[0]) || !ReadCount(argv[2], extents[1]) ||
      !ReadCount(argv[3], extents[2]) || !ReadCount(argv[4], extents[3])) {
    std::fprintf(stderr, "usage: frame-extents-wm LEFT RIGHT TOP BOTTOM\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "frame-extents-wm: cannot open the display\n");
    return 1;
  }
  const Window root = DefaultRootWindow(display);
  const Atom frameExtents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  // The check window names the manager, as a toolkit may look for one before it believes
  // what the root window claims.
  const Window checkWindow = XCreateSimpleWindow(display, root, -1, -1, 1, 1, 0, 0, 0);
  const char name[] = "frame-extents-wm";
  XChangeProperty(display, checkWindow, XInternAtom(display, "_NET_WM_NAME", False),
                  XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(name), sizeof name - 1);
  for (const Window window : {root, checkWindow}) {
    XChangeProperty(display, window, check, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&checkWindow), 1);
  }
  const Atom supported[] = {frameExtents, check};
  XChangeProperty(display, root, XInternAtom(display, "_NET_SUPPORTED", False), XA_ATOM, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(supported), 2);
  XSync(display, False);
  std::printf("ready\n");
  std::fflush(stdout);

  char line[64];
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
    line[std::strcspn(line, "\r\n")] = '\0';
    char* end = nullptr;
    const Window window = std::strtoul(line, &end, 0);
    if (*end != '\0' || window == 0) {
      std::fprintf(stderr, "frame-extents-wm: not a window id: %s\n", line);
      continue;
    }
    XChangeProperty(display, window, frameExtents, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(extents), 4);
    XSync(display, False);
    std::printf("framed %s\n", line);
    std::fflush(stdout);
  }
  XCloseDisplay(display);
  return 0;
}
