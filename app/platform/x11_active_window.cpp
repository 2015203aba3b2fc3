/*
 * Reads the class of the active window from X properties and tells a callback when the root's
 * active-window property changes. The constructor selects property events on the root and joins
 * Qt's native event stream; from then on nativeEventFilter() picks out the matching event and runs
 * the callback, which gets no data and has to call activeClass() for the new value. activeClass()
 * caches nothing and asks the server each time. Without an X display from qtX11Display(),
 * makeActiveWindow() returns a NoActiveWindow.
 */
#include "app/platform/x11_active_window.h"

#include <QCoreApplication>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace ferrow::app {

namespace {

template <class T>
using XReply = std::unique_ptr<T, decltype(&std::free)>;

XReply<xcb_get_property_reply_t> getProperty(xcb_connection_t* c, xcb_window_t window,
                                             xcb_atom_t property, xcb_atom_t type,
                                             uint32_t max_words) {
  // Waits for the server's reply; with no place given for an error, a failed request shows only as
  // a null reply. The length counts 32-bit units, so 128 allows up to 512 bytes.
  return {xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, max_words),
                                 nullptr),
          &std::free};
}

// Adds `mask` to the events this client selected on `window`.
void addEventMask(xcb_connection_t* c, xcb_window_t window, uint32_t mask) {
  XReply<xcb_get_window_attributes_reply_t> attributes(
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr),
      &std::free);
  // The request below replaces this client's whole mask, so the old bits are merged in first. If
  // the attributes cannot be read, `mask` alone is selected.
  const uint32_t value = (attributes ? attributes->your_event_mask : 0) | mask;
  xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &value);
  xcb_flush(c);
}

}  // namespace

X11ActiveWindow::X11ActiveWindow(X11Display display)
    : x_(display), active_atom_(internAtom(display.connection, "_NET_ACTIVE_WINDOW")) {
  addEventMask(x_.connection, x_.root, XCB_EVENT_MASK_PROPERTY_CHANGE);
  QCoreApplication::instance()->installNativeEventFilter(this);
}

X11ActiveWindow::~X11ActiveWindow() {
  if (auto* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
}

std::optional<std::string> X11ActiveWindow::activeClass() {
  xcb_connection_t* c = x_.connection;
  auto active = getProperty(c, x_.root, active_atom_, XCB_ATOM_WINDOW, 1);
  // When the property has another type, the server answers with that type and no value, so both
  // type and length are checked before four bytes are copied.
  if (!active || active->type != XCB_ATOM_WINDOW || xcb_get_property_value_length(active.get()) < 4) {
    return std::nullopt;
  }
  xcb_window_t window = 0;
  std::memcpy(&window, xcb_get_property_value(active.get()), sizeof window);
  if (window == XCB_NONE) return std::nullopt;
  // WM_CLASS is two NUL-terminated strings: the instance, then the class.
  auto wm_class = getProperty(c, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 128);
  if (!wm_class) return std::nullopt;  // the window is gone
  const auto* bytes = static_cast<const char*>(xcb_get_property_value(wm_class.get()));
  const std::string_view value(bytes, xcb_get_property_value_length(wm_class.get()));
  // The bytes "editor\0Editor\0" give "Editor". Without a first NUL there is no class to return; a
  // missing last NUL just takes the rest of the value.
  const size_t end_of_instance = value.find('\0');
  if (end_of_instance == std::string_view::npos) return std::nullopt;
  std::string_view name = value.substr(end_of_instance + 1);
  if (const size_t end = name.find('\0'); end != std::string_view::npos) name = name.substr(0, end);
  return std::string(name);
}

bool X11ActiveWindow::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
  if (type != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  // The top bit marks an event that another client sent with SendEvent; clearing it lets such
  // events match as well.
  if ((event->response_type & ~0x80) != XCB_PROPERTY_NOTIFY) return false;
  const auto* property = static_cast<const xcb_property_notify_event_t*>(message);
  if (property->window == x_.root && property->atom == active_atom_ && on_change_) on_change_();
  return false;  // Qt follows root properties of its own
}

std::unique_ptr<ActiveWindow> makeActiveWindow() {
  if (auto display = qtX11Display()) return std::make_unique<X11ActiveWindow>(*display);
  return std::make_unique<NoActiveWindow>();
}

}  // namespace ferrow::app
