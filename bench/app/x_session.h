// Watching the launcher panel from outside the application: another client
// of the X server, told of every top-level window that maps or unmaps. The
// panel is the first top-level window at least as large as its minimum size
// (560 x 320); with no window manager, top-level windows are the root's
// children.
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <optional>

namespace ferrow::bench {

struct Panel {
  xcb_window_t window = XCB_NONE;
  int16_t x = 0, y = 0;
  uint16_t width = 0, height = 0;
};

class PanelWatch {
 public:
  using Deadline = std::chrono::steady_clock::time_point;

  // `c` is a connection of this process (not the application's); it must
  // outlive the watch.
  explicit PanelWatch(xcb_connection_t* c);

  // The panel once it maps; none when the deadline passes first.
  std::optional<Panel> waitMapped(Deadline deadline);
  // Whether `panel` unmapped before the deadline.
  bool waitUnmapped(const Panel& panel, Deadline deadline);
  // Whether the screen shows something drawn at the panel's centre: the
  // server's root starts black (Xvfb -br), and the panel paints over it.
  bool painted(const Panel& panel);
  // Drops the events received so far.
  void drain();

 private:
  // The next event before the deadline, or null. Freed by the caller.
  xcb_generic_event_t* next(Deadline deadline);

  xcb_connection_t* c_;
  xcb_window_t root_;
};

}  // namespace ferrow::bench
