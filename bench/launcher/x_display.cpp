/*
 * Runs Xvfb and openbox as child processes and injects key events through XTEST. Xvfb::start()
 * reads the display number from a pipe, exports it as DISPLAY and only then forks the window
 * manager, which inherits it. Keyboard and the readiness check connect through the same variable,
 * so a Keyboard must be constructed after start() has succeeded. The Xvfb object owns both
 * children and ends them in its destructor.
 */
#include "x_display.h"

#include <X11/keysym.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/platform/x11_display.h"

namespace ferrow::bench {

namespace {

void stop(pid_t pid) {
  // A pid of -1 means never started or a failed fork; passed to kill() it would signal every
  // process this user may signal.
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
}

// The root window's _NET_SUPPORTING_WM_CHECK, which a window manager sets
// once it manages the screen.
bool window_manager_ready() {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  bool ready = false;
  // xcb_connect() returns an object even on failure, so the error is tested here and the
  // disconnect below runs either way.
  if (!xcb_connection_has_error(c)) {
    const char name[] = "_NET_SUPPORTING_WM_CHECK";
    auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    if (atom) {
      auto* prop =
          xcb_get_property_reply(c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
      // A property that is not set still gets a reply, with length 0, so a reply alone does not
      // prove a window manager.
      ready = prop && xcb_get_property_value_length(prop) > 0;
      std::free(prop);
      std::free(atom);
    }
  }
  xcb_disconnect(c);
  return ready;
}

}  // namespace

Xvfb::~Xvfb() {
  // The window manager is a client of the server, so it goes first.
  stop(wm_pid_);
  stop(pid_);
}

bool Xvfb::startWindowManager() {
  const std::string config = "/tmp/ferrow-bench-openbox-" + std::to_string(::getpid()) + ".xml";
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // fork.
  std::ofstream(config) << R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <desktops><number>1</number></desktops>
  <keyboard></keyboard>
</openbox_config>
)";
  wm_pid_ = ::fork();
  if (wm_pid_ < 0) return false;
  if (wm_pid_ == 0) {
    ::execlp("openbox", "openbox", "--config-file", config.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!window_manager_ready()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::filesystem::remove(config);
  return true;
}

bool Xvfb::start() {
  int fds[2];
  if (::pipe(fds) != 0) return false;
  pid_ = ::fork();
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    ::close(fds[0]);
    // pipe() leaves its descriptors open across exec, so the server can write to this number.
    const std::string fd = std::to_string(fds[1]);
    ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1440x900x24", "-nolisten", "tcp", "-noreset",
             "+extension", "XTEST", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  // The server writes its number and a newline: "99\n" becomes ":99". The 20 s limit applies to
  // each byte. With the parent's write end closed, a server that exits early gives end of file,
  // and the number stays empty.
  while (::poll(&p, 1, 20'000) == 1) {
    char ch;
    if (::read(fds[0], &ch, 1) != 1 || ch == '\n') break;
    number += ch;
  }
  ::close(fds[0]);
  if (number.empty()) return false;
  display_ = ":" + number;
  ::setenv("DISPLAY", display_.c_str(), 1);
  return startWindowManager();
}

Keyboard::Keyboard() : c_(xcb_connect(nullptr, nullptr)), symbols_(xcb_key_symbols_alloc(c_)) {
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
  clock_window_ = xcb_generate_id(c_);
  const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_create_window(c_, 0, clock_window_, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
  xcb_flush(c_);
}

uint32_t Keyboard::serverTime() { return app::serverTimeNow(c_, clock_window_); }

Keyboard::~Keyboard() {
  xcb_key_symbols_free(symbols_);
  xcb_disconnect(c_);
}

uint8_t Keyboard::keycode(uint32_t keysym, bool* shifted) {
  xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols_, keysym);
  uint8_t code = codes && codes[0] != XCB_NO_SYMBOL ? codes[0] : 0;
  std::free(codes);
  // Column 0 is the key's symbol without modifiers: for 'A' it holds 'a', which differs, so Shift
  // is needed.
  if (code != 0 && shifted) *shifted = xcb_key_symbols_get_keysym(symbols_, code, 0) != keysym;
  return code;
}

void Keyboard::fake(uint8_t type, uint8_t code) {
  // Only queues the event; press() flushes once the whole chord is queued.
  xcb_test_fake_input(c_, type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

bool Keyboard::press(uint32_t keysym, bool control) {
  bool shifted = false;
  const uint8_t code = keycode(keysym, &shifted);
  // Leaves before any event is queued, so no modifier stays held down.
  if (code == 0) return false;
  const uint8_t shift = shifted ? keycode(XK_Shift_L, nullptr) : 0;
  const uint8_t ctrl = control ? keycode(XK_Control_L, nullptr) : 0;
  for (uint8_t m : {ctrl, shift}) {
    if (m) fake(XCB_KEY_PRESS, m);
  }
  fake(XCB_KEY_PRESS, code);
  fake(XCB_KEY_RELEASE, code);
  // Modifiers are released after the key and in reverse order, so they cover its whole press.
  for (uint8_t m : {shift, ctrl}) {
    if (m) fake(XCB_KEY_RELEASE, m);
  }
  xcb_flush(c_);
  return true;
}

// ASCII printables have keysyms equal to their codes.
bool Keyboard::type(char c) { return press(static_cast<unsigned char>(c)); }

}  // namespace ferrow::bench
