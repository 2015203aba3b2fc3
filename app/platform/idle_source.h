// How long ago the user last touched the keyboard or mouse. The X11 reader
// asks the screen-saver extension on a connection of its own, opened on
// first use and again after a failure. No display, no extension, a failed
// query or a Wayland session all give "unknown", which callers count as
// idle.
#pragma once

#include <optional>

struct xcb_connection_t;

namespace ferrow::app {

class IdleSource {
 public:
  virtual ~IdleSource() = default;
  // Seconds since the last input event; none when unknown.
  virtual std::optional<double> secondsSinceInput() = 0;
};

// One thread at a time (the indexing queue).
class XScreenSaverIdle final : public IdleSource {
 public:
  XScreenSaverIdle() = default;
  ~XScreenSaverIdle() override;
  XScreenSaverIdle(const XScreenSaverIdle&) = delete;
  XScreenSaverIdle& operator=(const XScreenSaverIdle&) = delete;

  std::optional<double> secondsSinceInput() override;

 private:
  bool connect();
  void disconnect();

  xcb_connection_t* conn_ = nullptr;
  unsigned root_ = 0;  // the first screen's root window
};

}  // namespace ferrow::app
