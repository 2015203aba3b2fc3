/*
 * Each query connects if needed, then asks the server for the milliseconds since input; between
 * calls conn_ is non-null only when every setup check has passed, so a failure at any step makes
 * the next query start over.
 */
#include "app/platform/idle_source.h"

#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string_view>

namespace ferrow::app {

namespace {

bool wayland_session() {
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* type = std::getenv("XDG_SESSION_TYPE");
  return (wayland && *wayland) || (type && std::string_view(type) == "wayland");
}

}  // namespace

XScreenSaverIdle::~XScreenSaverIdle() { disconnect(); }

void XScreenSaverIdle::disconnect() {
  if (conn_) xcb_disconnect(conn_);
  conn_ = nullptr;
}

bool XScreenSaverIdle::connect() {
  if (conn_) return true;
  // Under Wayland the X server sees only X clients' input.
  const char* display = std::getenv("DISPLAY");
  if (wayland_session() || !display || !*display) return false;
  int screen = 0;
  conn_ = xcb_connect(display, &screen);
  // xcb_connect returns a non-null object even on failure, which must still be disconnected to
  // free it.
  if (xcb_connection_has_error(conn_)) {
    disconnect();
    return false;
  }
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(conn_, &xcb_screensaver_id);
  if (!ext || !ext->present) {
    disconnect();
    return false;
  }
  auto it = xcb_setup_roots_iterator(xcb_get_setup(conn_));
  // xcb_connect took the screen number from the display name: for ":0.1" one step reaches the
  // second root.
  for (int i = 0; i < screen && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) {
    disconnect();
    return false;
  }
  root_ = it.data->root;
  return true;
}

std::optional<double> XScreenSaverIdle::secondsSinceInput() {
  if (!connect()) return std::nullopt;
  std::unique_ptr<xcb_screensaver_query_info_reply_t, decltype(&free)> reply(
      xcb_screensaver_query_info_reply(conn_, xcb_screensaver_query_info(conn_, root_), nullptr), &free);
  if (!reply) {
    disconnect();  // the server went or refused: try afresh next time
    return std::nullopt;
  }
  // 1500 ms gives 1.5; an integer divisor would drop the fraction.
  return reply->ms_since_user_input / 1000.0;
}

}  // namespace ferrow::app
