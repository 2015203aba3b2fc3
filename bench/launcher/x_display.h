// The bench's own X server and its keyboard: Xvfb at 1440 x 900 x 24 on a
// display number it picks itself, openbox as its window manager (a desktop
// has one; it decides who gets the focus), and keys typed into it through
// XTEST from any thread, as a user's keyboard would send them.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

struct xcb_connection_t;
struct _XCBKeySymbols;

namespace ferrow::bench {

class Xvfb {
 public:
  Xvfb() = default;
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  // Starts the server and sets DISPLAY, then the window manager; false when
  // either does not come up.
  bool start();
  const std::string& display() const { return display_; }

 private:
  bool startWindowManager();

  pid_t pid_ = -1;
  pid_t wm_pid_ = -1;
  std::string display_;
};

// One connection of its own; use it from one thread at a time.
class Keyboard {
 public:
  Keyboard();
  ~Keyboard();
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;

  // Presses and releases the key of an ASCII character (Shift held when the
  // character needs it); false when the keyboard map has no such key.
  bool type(char c);
  // Presses and releases a key by keysym, with Control held when asked.
  bool press(uint32_t keysym, bool control = false);
  // The server's time now, as a hot key's press would carry it.
  uint32_t serverTime();

 private:
  // The key code of `keysym` and whether it needs Shift; 0 when none.
  uint8_t keycode(uint32_t keysym, bool* shifted);
  void fake(uint8_t type, uint8_t code);

  xcb_connection_t* c_ = nullptr;
  _XCBKeySymbols* symbols_ = nullptr;
  uint32_t clock_window_ = 0;  // an unmapped window whose property changes carry the time
};

}  // namespace ferrow::bench
