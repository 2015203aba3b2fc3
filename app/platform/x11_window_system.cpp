#include "app/platform/x11_window_system.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <poll.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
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

// A connection of our own: the wait for the window manager's answer reads
// its events, which Qt's connection must never lose.
struct ConnectionCloser {
  void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
using OwnConnection = std::unique_ptr<xcb_connection_t, ConnectionCloser>;

// The four CARDINALs of _NET_FRAME_EXTENTS on `window` (left, right, top,
// bottom); none while the window manager has set none.
std::optional<std::array<uint32_t, 4>> read_frame_extents(xcb_connection_t* c, xcb_window_t window,
                                                          xcb_atom_t extents) {
  Reply<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr));
  if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 16) return std::nullopt;
  std::array<uint32_t, 4> out{};
  std::memcpy(out.data(), xcb_get_property_value(reply.get()), sizeof out);
  return out;
}

bool wm_supports(xcb_connection_t* c, xcb_window_t root, xcb_atom_t wanted) {
  const xcb_atom_t supported = internAtom(c, "_NET_SUPPORTED");
  Reply<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(c, xcb_get_property(c, 0, root, supported, XCB_ATOM_ATOM, 0, 1024), nullptr));
  if (!reply) return false;
  const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
  const int count = xcb_get_property_value_length(reply.get()) / static_cast<int>(sizeof(xcb_atom_t));
  return std::find(atoms, atoms + count, wanted) != atoms + count;
}

// Waits, at most `timeout`, for a change of `atom` on `window`.
bool wait_for_property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t atom,
                       std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  pollfd fd{.fd = xcb_get_file_descriptor(c), .events = POLLIN, .revents = 0};
  while (true) {
    while (Reply<xcb_generic_event_t> e{xcb_poll_for_event(c)}) {
      if ((e->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) continue;
      const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(e.get());
      if (notify->window == window && notify->atom == atom) return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || xcb_connection_has_error(c)) return false;
    if (::poll(&fd, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return false;
  }
}

// What the window manager says of `window`'s frame, in device pixels: what
// it has set on the window, else its answer to _NET_REQUEST_FRAME_EXTENTS.
std::optional<std::array<uint32_t, 4>> ask_frame_extents(xcb_window_t window, int screen) {
  OwnConnection own(xcb_connect(nullptr, nullptr));
  xcb_connection_t* c = own.get();
  if (xcb_connection_has_error(c)) return std::nullopt;
  auto roots = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; roots.rem > 0 && i < screen; ++i) xcb_screen_next(&roots);
  if (roots.rem <= 0) return std::nullopt;
  const xcb_window_t root = roots.data->root;
  const xcb_atom_t extents = internAtom(c, "_NET_FRAME_EXTENTS");
  const xcb_atom_t request = internAtom(c, "_NET_REQUEST_FRAME_EXTENTS");
  if (extents == XCB_ATOM_NONE || request == XCB_ATOM_NONE) return std::nullopt;
  // Selected before the first read, so that no answer falls between.
  const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
  if (auto set = read_frame_extents(c, window, extents)) return set;
  if (!wm_supports(c, root, request)) return std::nullopt;
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = request;
  xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&event));
  xcb_flush(c);
  if (!wait_for_property(c, window, extents, X11WindowSystem::kFrameAnswerWait)) return std::nullopt;
  return read_frame_extents(c, window, extents);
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

std::optional<QMargins> X11WindowSystem::frameExtents(QWidget& window) {
  const auto x = qtX11Display();
  if (!x) return std::nullopt;
  const auto id = static_cast<xcb_window_t>(window.winId());  // made native here when it was not
  const auto device = ask_frame_extents(id, x->screen);
  if (!device) return std::nullopt;
  // Rounded up: a frame taken a little wide still lies inside the screen.
  const qreal ratio = window.devicePixelRatioF();
  const auto logical = [ratio](uint32_t px) { return static_cast<int>(std::ceil(px / ratio)); };
  return QMargins(logical((*device)[0]), logical((*device)[2]), logical((*device)[1]), logical((*device)[3]));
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
