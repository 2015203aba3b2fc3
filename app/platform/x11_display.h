// Qt's own connection to the X server, for the few things Qt does not offer:
// global key grabs and the window manager's idea of the active window.
// Using Qt's connection (not a second one) keeps our requests and Qt's in one
// order and lets a native event filter see the replies' events.
#pragma once

#include <xcb/xcb.h>

#include <functional>
#include <optional>
#include <string_view>

namespace ferrow::app {

struct X11Display {
  xcb_connection_t* connection = nullptr;  // owned by Qt
  xcb_window_t root = XCB_NONE;            // root window of the display's screen
  int screen = 0;                          // that screen's number (":1.2" gives 2)
};

// Whether this is a Wayland session: WAYLAND_DISPLAY set, or XDG_SESSION_TYPE
// "wayland". There a grab of XWayland sees keys only while an X window has
// the focus, so the application offers none rather than one that works only
// sometimes.
bool isWaylandSession(const std::function<const char*(const char*)>& getenv);

// Qt's X connection when Qt runs on xcb outside a Wayland session; none
// otherwise. Main thread, after the application object exists.
std::optional<X11Display> qtX11Display();

// The atom called `name`, created when missing; XCB_NONE on a failed request.
xcb_atom_t internAtom(xcb_connection_t* c, std::string_view name);

// The server's time now, as a window manager or a key press would carry it:
// the timestamp of a property change on `window`, which must be this
// connection's and select PropertyChangeMask. Blocks for the event and drops
// the events read before it, so only for a connection of one's own, never
// Qt's. 0 when the connection breaks.
uint32_t serverTimeNow(xcb_connection_t* c, xcb_window_t window);

}  // namespace ferrow::app
