#include "app/platform/x11_window_system.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "app/platform/x11_display.h"

namespace ferrow::app {
namespace {

// _NET_ACTIVE_WINDOW's source indication.
constexpr uint32_t kSourceApplication = 1;
constexpr uint32_t kSourcePager = 2;  // a direct user request: honoured without a time check

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

void request_activation(const X11Display& x, xcb_window_t window, uint32_t source, uint32_t time,
                        xcb_window_t current) {
  xcb_connection_t* c = x.connection;
  const xcb_atom_t net_active = internAtom(c, "_NET_ACTIVE_WINDOW");
  if (net_active == XCB_ATOM_NONE) return;
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = net_active;
  event.data.data32[0] = source;
  event.data.data32[1] = time;
  event.data.data32[2] = current;
  xcb_send_event(c, 0, x.root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&event));
  xcb_flush(c);
}

bool is_ours(uint32_t window) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->internalWinId() == window) return true;
  }
  return false;
}

}  // namespace

X11WindowSystem::X11WindowSystem() = default;

QPoint X11WindowSystem::cursorPos() const { return QCursor::pos(); }

std::vector<ScreenArea> X11WindowSystem::screens() const {
  std::vector<ScreenArea> out;
  for (const QScreen* s : QGuiApplication::screens()) out.push_back({s->geometry(), s->availableGeometry()});
  return out;
}

std::optional<size_t> X11WindowSystem::primaryScreen() const {
  const auto all = QGuiApplication::screens();
  const auto at = all.indexOf(QGuiApplication::primaryScreen());
  if (at < 0) return std::nullopt;
  return static_cast<size_t>(at);
}

void X11WindowSystem::present(QWidget& window, uint32_t user_time) {
  window.show();
  window.raise();
  window.activateWindow();
  // Shown again soon after it was hidden, the window may still be Qt's focus
  // window (Qt lets the focus go only after a delay), and then the window
  // manager's focus changes nothing in Qt: the widgets would stay inactive.
  if (QGuiApplication::focusWindow() == window.windowHandle() && QApplication::activeWindow() != &window) {
    QApplication::setActiveWindow(&window);
  }
  // Qt asks with the time of the last event it saw itself, which may be
  // older than the hot key's: ask again with the user's time. The window
  // manager has taken in the map request by the time this arrives.
  const auto x = qtX11Display();
  if (!x || user_time == 0) return;
  request_activation(*x, static_cast<xcb_window_t>(window.winId()), kSourceApplication, user_time, activeWindowId());
}

void X11WindowSystem::orderOut(QWidget& window) { window.hide(); }

bool X11WindowSystem::isVisible(const QWidget& window) const { return window.isVisible(); }

QWidget* X11WindowSystem::keyWindow() const {
  if (QWidget* popup = QApplication::activePopupWidget()) return popup;
  return QApplication::activeWindow();
}

std::vector<QWidget*> X11WindowSystem::visibleWindows() const {
  std::vector<QWidget*> out;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isWindow() && w->isVisible()) out.push_back(w);
  }
  return out;
}

uint32_t X11WindowSystem::activeWindowId() const {
  const auto x = qtX11Display();
  if (!x) return 0;
  xcb_connection_t* c = x->connection;
  const xcb_atom_t net_active = internAtom(c, "_NET_ACTIVE_WINDOW");
  if (net_active == XCB_ATOM_NONE) return 0;
  Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      c, xcb_get_property(c, 0, x->root, net_active, XCB_ATOM_WINDOW, 0, 1), nullptr));
  if (!reply || xcb_get_property_value_length(reply.get()) < 4) return 0;
  return *static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
}

void X11WindowSystem::rememberOutsideFocus() {
  const uint32_t active = activeWindowId();
  if (active != 0 && !is_ours(active)) remembered_ = active;
}

void X11WindowSystem::hideApplication() {
  const uint32_t window = std::exchange(remembered_, 0);
  const auto x = qtX11Display();
  // Most window managers give the focus back themselves; asking once more
  // for the same window is harmless where they do and needed where not.
  if (x && window != 0) request_activation(*x, window, kSourcePager, XCB_CURRENT_TIME, XCB_WINDOW_NONE);
}

Subscription X11WindowSystem::observeDeactivation(std::function<void()> deactivated) {
  const auto connection = QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, qGuiApp,
                                           [f = std::move(deactivated)](Qt::ApplicationState state) {
                                             if (state != Qt::ApplicationActive) f();
                                           });
  return Subscription([connection] { QObject::disconnect(connection); });
}

void X11WindowSystem::installWindowFilter(QWidget& window, QObject& filter) {
  window.winId();  // makes the native window and its QWindow
  window.windowHandle()->installEventFilter(&filter);
}

void X11WindowSystem::removeWindowFilter(QWidget& window, QObject& filter) {
  if (QWindow* handle = window.windowHandle()) handle->removeEventFilter(&filter);
}

bool X11WindowSystem::isCompositing() const {
  const auto x = qtX11Display();
  if (!x) return false;
  xcb_connection_t* c = x->connection;
  const xcb_atom_t selection = internAtom(c, "_NET_WM_CM_S" + std::to_string(x->screen));
  if (selection == XCB_ATOM_NONE) return false;
  Reply<xcb_get_selection_owner_reply_t> reply(
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
  return reply && reply->owner != XCB_WINDOW_NONE;
}

}  // namespace ferrow::app
