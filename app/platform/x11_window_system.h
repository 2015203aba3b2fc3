// The window system of the running application: Qt's windows and screens,
// with the X11 parts (focus-stealing prevention, the focus given back to
// another client, the compositing manager) over Qt's own xcb connection,
// and the window manager's frames (EWMH _NET_FRAME_EXTENTS) over one of its
// own.
// On any other Qt platform (the offscreen one of the widget tests) the X11
// parts do nothing and compositing is off. Main thread only.
#pragma once

#include <QMetaObject>

#include <chrono>

#include "app/platform/window_system.h"

namespace ferrow::app {

class X11WindowSystem final : public WindowSystem {
 public:
  X11WindowSystem();

  QPoint cursorPos() const override;
  std::vector<ScreenArea> screens() const override;
  std::optional<size_t> primaryScreen() const override;

  void present(QWidget& window, uint32_t user_time) override;
  void orderOut(QWidget& window) override;
  bool isVisible(const QWidget& window) const override;
  QWidget* keyWindow() const override;
  std::vector<QWidget*> visibleWindows() const override;

  void rememberOutsideFocus() override;
  void hideApplication() override;
  [[nodiscard]] Subscription observeDeactivation(std::function<void()> deactivated) override;

  void installWindowFilter(QWidget& window, QObject& filter) override;
  void removeWindowFilter(QWidget& window, QObject& filter) override;

  bool isCompositing() const override;
  // Asked on a connection of its own, so as to read the window manager's
  // answer without taking events from Qt's.
  std::optional<QMargins> frameExtents(QWidget& window) override;

  // How long the window manager's answer is waited for: it comes at once
  // from a window manager that offers it (_NET_SUPPORTED), the only ones asked.
  static constexpr std::chrono::milliseconds kFrameAnswerWait{250};

  // The client window that has the focus by the window manager's account
  // (_NET_ACTIVE_WINDOW), 0 when none or off X11.
  uint32_t activeWindowId() const;

 private:
  uint32_t remembered_ = 0;  // a window of another client, or 0
};

}  // namespace ferrow::app
