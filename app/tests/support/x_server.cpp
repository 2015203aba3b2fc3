/*
 * Runs Xvfb, openbox and dbus-daemon as child processes and points this process's environment at
 * them. Xvfb and dbus-daemon report their display number or bus address on descriptor 3, read with
 * a 20 s limit; an empty line becomes an exception. openbox reports nothing here, so its readiness
 * is polled through properties of the root window, which are deleted before a start. Xvfb has to
 * be up before a window manager starts, and the destructor stops them in the reverse order.
 */
#include "app/tests/support/x_server.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <utility>

#include <unistd.h>

namespace ferrow::app::testing {

namespace {

XServer* g_current = nullptr;  // the x11 main's server; test processes only

// The 1 passed to xcb_intern_atom means "only if it exists": an unknown name yields XCB_ATOM_NONE
// instead of a new atom. One 32-bit unit of the value is enough to tell set from empty.
bool root_has_property(xcb_connection_t* c, xcb_window_t root, std::string_view name) {
  auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, name.size(), name.data()), nullptr);
  if (!atom) return false;
  auto* prop = xcb_get_property_reply(
      c, xcb_get_property(c, 0, root, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 1), nullptr);
  const bool set = atom->atom != XCB_ATOM_NONE && prop && xcb_get_property_value_length(prop) > 0;
  free(prop);
  free(atom);
  return set;
}

// A window manager sets _NET_SUPPORTING_WM_CHECK once it manages the screen;
// openbox sets _OB_THEME only after it has read its configuration, which
// decides focus and key bindings.
bool window_manager_ready(const std::string& display) {
  // xcb_connect never returns null, so failure shows in xcb_connection_has_error, and a failed
  // connection must still be disconnected.
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  bool ready = false;
  if (!xcb_connection_has_error(c)) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    ready = root_has_property(c, root, "_NET_SUPPORTING_WM_CHECK") && root_has_property(c, root, "_OB_THEME");
  }
  xcb_disconnect(c);
  return ready;
}

// What a window manager that ended may leave on the root, which would make
// the next one look ready before it is.
void forget_window_manager(const std::string& display) {
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  if (!xcb_connection_has_error(c)) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    for (std::string_view name : {"_NET_SUPPORTING_WM_CHECK", "_OB_THEME"}) {
      auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, name.size(), name.data()), nullptr);
      if (atom && atom->atom != XCB_ATOM_NONE) xcb_delete_property(c, root, atom->atom);
      free(atom);
    }
    // Deletions have no reply and may still sit in the send buffer. The server handles one
    // connection's requests in order, so this answer proves they took effect.
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // done at the server
  }
  xcb_disconnect(c);
}

std::filesystem::path write_openbox_config() {
  const auto path = std::filesystem::temp_directory_path() /
                    ("ferrow-openbox-" + std::to_string(::getpid()) + ".xml");
  std::ofstream out(path);
  out << R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy></placement>
  <desktops><number>1</number></desktops>
  <keyboard></keyboard>
  <mouse>
    <context name="Client">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
    </context>
    <context name="Titlebar">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
    </context>
  </mouse>
</openbox_config>
)";
  // The stream is closed as the function returns, so the file is complete before the caller starts
  // openbox with it.
  return path;
}

}  // namespace

// With -noreset the server survives its last client leaving. The helpers above connect and
// disconnect on each poll, and a reset would wipe the root's properties.
XServer::XServer()
    : xvfb_({"Xvfb", "-displayfd", "3", "-screen", "0", "1440x900x24", "-nolisten", "tcp",
             "-noreset", "+extension", "XTEST"},
            3) {
  const auto number = xvfb_.readLine(std::chrono::seconds(20));
  if (number.empty()) throw std::runtime_error("Xvfb did not start");
  display_ = ":" + number;
  ::setenv("DISPLAY", display_.c_str(), 1);
  g_current = this;
}

// openbox is a client of this server, so it goes first. The pointer is cleared only if it still
// names this object, so a server created later stays registered.
XServer::~XServer() {
  stopWindowManager();
  xvfb_.stop();
  if (g_current == this) g_current = nullptr;
}

XServer& XServer::current() {
  if (!g_current) throw std::logic_error("no X server in this test process");
  return *g_current;
}

void XServer::startWindowManager(Keys keys) {
  if (wm_.running() && wm_keys_ == keys) return;
  stopWindowManager();
  // Must come after the old openbox has stopped and before the new one starts, or the wait below
  // could end on stale properties.
  forget_window_manager(display_);
  wm_keys_ = keys;
  if (keys == Keys::kStock) {
    wm_ = ChildProcess({"openbox"});
  } else {
    wm_config_ = write_openbox_config().string();
    wm_ = ChildProcess({"openbox", "--config-file", wm_config_});
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!window_manager_ready(display_)) {
    if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("openbox did not start");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Also called when nothing runs. The exchange empties the name, so a second call removes no file;
// with the stock keys there is none to remove.
void XServer::stopWindowManager() {
  wm_.stop();
  if (!wm_config_.empty()) std::filesystem::remove(std::exchange(wm_config_, {}));
}

SessionBus::SessionBus()
    : daemon_({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=3"}, 3) {
  address_ = daemon_.readLine(std::chrono::seconds(20));
  if (address_.empty()) throw std::runtime_error("dbus-daemon did not start");
  // The old value is copied before setenv, which may invalidate getenv's pointer. The flag keeps
  // "set but empty" apart from "not set" for the destructor.
  if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
    had_previous_ = true;
    previous_ = old;
  }
  ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
}

SessionBus::~SessionBus() {
  daemon_.stop();
  if (had_previous_) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", previous_.c_str(), 1);
  } else {
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
}

}  // namespace ferrow::app::testing
