/*
 * Helpers on top of xcb: finding Qt's X connection with its root window, interning atoms and
 * asking for the server's time. qtX11Display() gives none unless Qt runs on xcb outside a Wayland
 * session, so a Qt program under XWayland gets none too.
 */
#include "app/platform/x11_display.h"

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace ferrow::app {

bool isWaylandSession(const std::function<const char*(const char*)>& getenv) {
  const char* wayland = getenv("WAYLAND_DISPLAY");
  const char* type = getenv("XDG_SESSION_TYPE");
  // An empty WAYLAND_DISPLAY counts as unset. Either variable is enough on its own.
  return (wayland && *wayland) || (type && std::strcmp(type, "wayland") == 0);
}

std::optional<X11Display> qtX11Display() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return std::nullopt;
  if (isWaylandSession([](const char* name) { return std::getenv(name); })) return std::nullopt;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection()) return std::nullopt;
  X11Display display{x11->connection(), XCB_NONE};
  // The screen DISPLAY names, as Qt's own default screen.
  char* host = nullptr;
  int number = 0, screen = 0;
  // A DISPLAY of ":0.1" gives screen 1; one that cannot be parsed falls back to screen 0.
  if (!xcb_parse_display(nullptr, &host, &number, &screen)) screen = 0;
  std::free(host);
  auto it = xcb_setup_roots_iterator(xcb_get_setup(display.connection));
  for (int i = 0; it.rem > 0 && i < screen; ++i) xcb_screen_next(&it);
  // A screen number past the server's last screen uses up the iterator, so this check has to come
  // before its data is read.
  if (it.rem <= 0) return std::nullopt;
  display.root = it.data->root;
  display.screen = screen;
  return display;
}

xcb_atom_t internAtom(xcb_connection_t* c, std::string_view name) {
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.data()),
                            nullptr),
      &std::free);
  // The request creates a missing atom, so XCB_NONE here means that the request failed.
  return reply ? reply->atom : XCB_NONE;
}

// Writing no bytes still raises PropertyNotify, whose timestamp is the answer. `c` must have
// selected property changes on `window`, or the wait may not end. Other events read meanwhile are
// freed and lost to the caller, and WM_CLASS is left empty. A broken connection gives 0.
uint32_t serverTimeNow(xcb_connection_t* c, xcb_window_t window) {
  const uint32_t zero = 0;
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, 0, &zero);
  xcb_flush(c);
  while (xcb_generic_event_t* e = xcb_wait_for_event(c)) {
    const bool notify = (e->response_type & 0x7F) == XCB_PROPERTY_NOTIFY;
    const uint32_t time = notify ? reinterpret_cast<xcb_property_notify_event_t*>(e)->time : 0;
    std::free(e);
    if (notify) return time;
  }
  return 0;
}

}  // namespace ferrow::app
