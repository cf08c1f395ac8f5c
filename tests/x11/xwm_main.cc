// brivanel-xwm: the stand-in window manager from the command line, for
// end-to-end tests under Xvfb. Prints one line per question; exits 1 when
// the window or the display is not there.
//   find NAME [WAIT_MS]        the window id (decimal), waiting up to WAIT_MS
//   geometry ID                "X Y WIDTH HEIGHT mapped|unmapped"
//   text ID PROPERTY           the property's bytes
//   cardinals ID PROPERTY      its 32-bit values, space-separated
//   hints ID                   "min W H max W H" (0 where unset)
//   pixel ID X Y               "#rrggbb"
//   configure ID X Y W H       as a window manager would
//   delete ID                  WM_DELETE_WINDOW
//   set ID PROPERTY TYPE V...  writes 32-bit values (_NET_WM_STATE ATOM ...)
//   atom NAME                  the atom's number
//   focus ID                   gives it the input focus
//   kill ID                    closes the connection of its client
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <xcb/xcb_icccm.h>

#include "tests/x11/xwm.h"

int main(int argc, char** argv) {
  using brivanel::xwm::WindowManager;
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s COMMAND ARGS... (see the source)\n", argv[0]);
    return 2;
  }
  WindowManager wm;
  if (!wm.Connect()) {
    std::fprintf(stderr, "no X display\n");
    return 1;
  }
  const std::string command = argv[1];
  auto id = [&] { return static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 0)); };
  auto number = [&](int i) { return i < argc ? std::atoi(argv[i]) : 0; };
  if (command == "find") {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(number(3));
    for (;;) {
      if (uint32_t found = wm.FindByName(argv[2])) {
        std::printf("%u\n", found);
        return 0;
      }
      if (std::chrono::steady_clock::now() >= deadline) return 1;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  if (command == "geometry") {
    auto g = wm.GetGeometry(id());
    if (!g) return 1;
    std::printf("%d %d %d %d %s\n", g->x, g->y, g->width, g->height,
                g->mapped ? "mapped" : "unmapped");
  } else if (command == "text" && argc > 3) {
    std::printf("%s\n", wm.GetText(id(), argv[3]).c_str());
  } else if (command == "cardinals" && argc > 3) {
    std::string line;
    for (uint32_t v : wm.GetCardinals(id(), argv[3]))
      line += (line.empty() ? "" : " ") + std::to_string(v);
    std::printf("%s\n", line.c_str());
  } else if (command == "hints") {
    auto h = wm.GetNormalHints(id());
    if (!h) return 1;
    const bool min = h->flags & XCB_ICCCM_SIZE_HINT_P_MIN_SIZE;
    const bool max = h->flags & XCB_ICCCM_SIZE_HINT_P_MAX_SIZE;
    std::printf("min %d %d max %d %d\n", min ? h->min_width : 0, min ? h->min_height : 0,
                max ? h->max_width : 0, max ? h->max_height : 0);
  } else if (command == "pixel" && argc > 4) {
    auto p = wm.GetPixel(id(), number(3), number(4));
    if (!p) return 1;
    std::printf("#%06x\n", *p);
  } else if (command == "configure" && argc > 6) {
    wm.Configure(id(), number(3), number(4), number(5), number(6));
  } else if (command == "delete") {
    wm.SendDelete(id());
  } else if (command == "set" && argc > 4) {
    std::vector<uint32_t> values;
    for (int i = 5; i < argc; ++i) values.push_back(static_cast<uint32_t>(std::strtoul(argv[i], nullptr, 0)));
    wm.SetCardinals(id(), argv[3], argv[4], values);
  } else if (command == "atom") {
    std::printf("%u\n", wm.Atom(argv[2]));
  } else if (command == "focus") {
    wm.Focus(id());
  } else if (command == "kill") {
    wm.KillClient(id());
  } else {
    std::fprintf(stderr, "unknown command or missing arguments: %s\n", command.c_str());
    return 2;
  }
  return 0;
}
