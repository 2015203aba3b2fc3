/*
 * Follows the panel through the X server's own events and pixels. The constructor subscribes to
 * the root window, after which the server queues map and unmap events on the connection;
 * waitMapped and waitUnmapped take them from that queue through next(), dropping those that don't
 * match. An event consumed by one wait is therefore gone for the next, and drain() empties what an
 * earlier run left behind.
 */
#include "x_session.h"

#include <poll.h>

#include <cstdlib>
#include <memory>

namespace ferrow::bench {

namespace {

constexpr uint16_t kPanelMinWidth = 560;
constexpr uint16_t kPanelMinHeight = 320;
constexpr uint16_t kProbe = 32;  // side of the square read at the panel's centre

struct Free {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, Free>;

}  // namespace

PanelWatch::PanelWatch(xcb_connection_t* c) : c_(c) {
  root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
  // The mask is this client's own: the application's masks on the root stay.
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
  // next() sleeps on the socket without flushing, so the request has to leave the output buffer
  // here.
  xcb_flush(c_);
}

xcb_generic_event_t* PanelWatch::next(Deadline deadline) {
  while (true) {
    if (xcb_generic_event_t* event = xcb_poll_for_event(c_)) return event;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // The time left is cut to whole milliseconds: with 0.4 ms to go it is 0, and the poll below
    // still sleeps 1 ms instead of spinning.
    if (left.count() < 0) return nullptr;
    pollfd p{xcb_get_file_descriptor(c_), POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(left.count()) + 1);
  }
}

std::optional<Panel> PanelWatch::waitMapped(Deadline deadline) {
  while (Reply<xcb_generic_event_t> event{next(deadline)}) {
    // The top bit marks events sent by another client and is masked off before comparing.
    if ((event->response_type & 0x7f) != XCB_MAP_NOTIFY) continue;
    const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event.get());
    if (map->event != root_) continue;
    Reply<xcb_get_geometry_reply_t> geometry{
        xcb_get_geometry_reply(c_, xcb_get_geometry(c_, map->window), nullptr)};
    // The reply is null when the window has already been destroyed.
    if (!geometry || geometry->width < kPanelMinWidth || geometry->height < kPanelMinHeight) continue;
    return Panel{map->window, geometry->x, geometry->y, geometry->width, geometry->height};
  }
  return std::nullopt;
}

bool PanelWatch::waitUnmapped(const Panel& panel, Deadline deadline) {
  while (Reply<xcb_generic_event_t> event{next(deadline)}) {
    if ((event->response_type & 0x7f) != XCB_UNMAP_NOTIFY) continue;
    if (reinterpret_cast<xcb_unmap_notify_event_t*>(event.get())->window == panel.window) return true;
  }
  return false;
}

bool PanelWatch::painted(const Panel& panel) {
  // With x 100 and width 560 this is 100 + 280 - 16 = 364, so the square spans 364 to 395.
  const int16_t x = static_cast<int16_t>(panel.x + panel.width / 2 - kProbe / 2);
  const int16_t y = static_cast<int16_t>(panel.y + panel.height / 2 - kProbe / 2);
  Reply<xcb_get_image_reply_t> image{xcb_get_image_reply(
      c_, xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, x, y, kProbe, kProbe, ~0u), nullptr)};
  if (!image) return false;
  const uint8_t* data = xcb_get_image_data(image.get());
  const int length = xcb_get_image_data_length(image.get());
  for (int i = 0; i < length; ++i) {
    if (data[i] != 0) return true;
  }
  return false;
}

void PanelWatch::drain() {
  while (Reply<xcb_generic_event_t> event{xcb_poll_for_event(c_)}) {
  }
}

}  // namespace ferrow::bench
