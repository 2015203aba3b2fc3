// A second client of the test's X server, standing in for the user and for
// other applications: it types through XTest, grabs keys, and creates
// windows and properties. Its requests are separate from Qt's connection.
#pragma once

#include <xcb/xcb.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace ferrow::app::testing {

class XClient {
 public:
  XClient();  // connects to DISPLAY; throws when that fails
  ~XClient();
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;

  xcb_connection_t* connection() const { return c_; }
  xcb_window_t root() const { return root_; }

  // The first key code that carries `keysym` (X11/keysymdef.h).
  uint8_t keycode(uint32_t keysym) const;
  // XTest: one key down or up, after `delay_ms` at the server.
  void key(uint8_t keycode, bool down, uint32_t delay_ms = 0);
  // XTest: the modifiers down, `keycode` down and up, the modifiers up. The
  // key goes down kHandGapMs late, as no hand presses a key again within a
  // few milliseconds of releasing it (the server's auto-repeat does).
  void tap(std::initializer_list<uint8_t> modifiers, uint8_t keycode);
  static constexpr uint32_t kHandGapMs = 20;
  // Waits until the server has handled every request sent so far.
  void sync();

  // A grab of this client on the root, as another application's; true when granted.
  bool grab(uint8_t keycode, uint16_t x_modifiers);

  // The server's modifier mapping, as xmodmap reads and writes it: eight
  // rows (Shift, Lock, Control, Mod1..Mod5) of `per` key codes, 0 unused.
  struct ModifierMapping {
    uint8_t per = 0;
    std::vector<uint8_t> keycodes;
    bool operator==(const ModifierMapping&) const = default;
  };
  ModifierMapping modifierMapping();
  // True when the server took it (no modifier key was down).
  bool setModifierMapping(const ModifierMapping& mapping);

  // A window of this client with WM_CLASS "instance\0cls\0" (not mapped).
  xcb_window_t createWindow(std::string_view instance, std::string_view cls);
  // Sets the root's _NET_ACTIVE_WINDOW, as a window manager does.
  void setActiveWindow(xcb_window_t window);

 private:
  xcb_connection_t* c_;
  xcb_window_t root_;
};

}  // namespace ferrow::app::testing
