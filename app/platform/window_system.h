// What the launcher and the titled windows ask of the window system:
// screens and the mouse, showing and ordering out windows, which window has
// the keyboard, an event filter on one window, giving the focus back to
// another application, whether a compositing manager runs, and the frame
// the window manager puts around a window. Main thread only.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "app/platform/published.h"

class QObject;
class QWidget;

namespace ferrow::app {

struct ScreenArea {
  QRect frame;    // the whole screen
  QRect visible;  // without panels and docks (the available geometry)

  bool operator==(const ScreenArea&) const = default;
};

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;

  virtual QPoint cursorPos() const = 0;
  // In the system's order.
  virtual std::vector<ScreenArea> screens() const = 0;
  // The index of the primary screen in screens(); none without screens.
  virtual std::optional<size_t> primaryScreen() const = 0;

  // Shows `window` in front and gives it the keyboard, in answer to the user
  // input at `user_time` (an X server time; 0 when unknown), so that the
  // window manager's focus-stealing prevention lets it.
  virtual void present(QWidget& window, uint32_t user_time) = 0;
  virtual void orderOut(QWidget& window) = 0;
  virtual bool isVisible(const QWidget& window) const = 0;
  // The window that has the keyboard: the active popup, else the active
  // window; null when the focus is outside the application.
  virtual QWidget* keyWindow() const = 0;
  // The application's visible top-level windows, popups included.
  virtual std::vector<QWidget*> visibleWindows() const = 0;

  // Remembers the window of another application that has the focus now;
  // nothing when the focus is the application's own or nowhere.
  virtual void rememberOutsideFocus() = 0;
  // X has no hiding of an application: gives the focus back to the window
  // remembered, once. Call after ordering the application's windows out.
  virtual void hideApplication() = 0;
  // `deactivated` runs each time the application stops being the active one.
  [[nodiscard]] virtual Subscription observeDeactivation(std::function<void()> deactivated) = 0;

  // An event filter on `window`'s own native window only (never the
  // application's), so that each key is seen once.
  virtual void installWindowFilter(QWidget& window, QObject& filter) = 0;
  virtual void removeWindowFilter(QWidget& window, QObject& filter) = 0;

  // True when a compositing manager draws the screen, so that translucent
  // windows are blended rather than painted black.
  virtual bool isCompositing() const = 0;

  // The frame the window manager puts around `window`, a titled top-level,
  // in the window's device-independent pixels: the one it has, else the one
  // the window manager says it will give it once shown (the window is made
  // native for the question, and the answer is waited for, briefly). None
  // where no window manager says.
  virtual std::optional<QMargins> frameExtents(QWidget& window) = 0;
};

}  // namespace ferrow::app
