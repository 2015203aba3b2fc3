// The active window on X11: _NET_ACTIVE_WINDOW on the root, followed through
// PropertyNotify. PropertyChangeMask is added to the root's event mask that
// Qt's connection already selected, never put in its place, so Qt keeps the
// root events it asked for.
#pragma once

#include <QAbstractNativeEventFilter>

#include "app/platform/active_window.h"
#include "app/platform/x11_display.h"

namespace ferrow::app {

class X11ActiveWindow final : public ActiveWindow, private QAbstractNativeEventFilter {
 public:
  // Main thread, after the application object; destroyed before it.
  explicit X11ActiveWindow(X11Display display);
  ~X11ActiveWindow() override;
  X11ActiveWindow(const X11ActiveWindow&) = delete;
  X11ActiveWindow& operator=(const X11ActiveWindow&) = delete;

  std::optional<std::string> activeClass() override;
  void setOnChange(std::function<void()> on_change) override { on_change_ = std::move(on_change); }

 private:
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

  X11Display x_;
  xcb_atom_t active_atom_;
  std::function<void()> on_change_;
};

}  // namespace ferrow::app
