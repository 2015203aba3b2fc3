// Which application the user works in, as the window manager names it: the
// WM_CLASS class of the window in _NET_ACTIVE_WINDOW. Used to take the file
// manager's Find key only while a file manager is in front.
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ferrow::app {

class ActiveWindow {
 public:
  virtual ~ActiveWindow() = default;
  // The class of the active window; none when no window manager names one
  // (none that follows EWMH, or a Wayland session) or the window has none.
  virtual std::optional<std::string> activeClass() = 0;
  // Called on the main thread whenever the active window changes.
  virtual void setOnChange(std::function<void()> on_change) = 0;
};

// A session where no active window can be known.
class NoActiveWindow final : public ActiveWindow {
 public:
  std::optional<std::string> activeClass() override { return std::nullopt; }
  void setOnChange(std::function<void()>) override {}
};

// The active window of this session: read from the X server on Qt's
// connection, else a NoActiveWindow. Main thread, after the application object.
std::unique_ptr<ActiveWindow> makeActiveWindow();

}  // namespace ferrow::app
