// A real X server for the tests where windows, focus, grabs or the clipboard
// matter: Xvfb at 1440 x 900 x 24 on a display number it picks itself, and,
// when asked, openbox with a configuration of ours that binds no keys (so
// that no grab of ours is refused), or with its stock one, as users run it.
// The x11 test main starts one per test process before the application
// object exists and sets DISPLAY.
#pragma once

#include <string>

#include "app/tests/support/child_process.h"

namespace ferrow::app::testing {

class XServer {
 public:
  // Starts Xvfb and sets DISPLAY; throws when it does not come up.
  XServer();
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  // The server of this test process (the one the x11 main started).
  static XServer& current();

  const std::string& display() const { return display_; }

  enum class Keys {
    kNone,   // our configuration, which binds no key
    kStock,  // /etc/xdg/openbox/rc.xml: Alt+Space, Alt+Tab, Ctrl+Alt+arrows…
  };
  // Starts openbox with `keys` and waits until it manages the screen;
  // nothing when it runs with them already, a restart when with others.
  void startWindowManager(Keys keys = Keys::kNone);
  void stopWindowManager();

 private:
  std::string display_;
  ChildProcess xvfb_;
  ChildProcess wm_;
  Keys wm_keys_ = Keys::kNone;
  // openbox reads it only after it manages the screen (and again on every
  // reconfigure): removed when openbox has stopped, or it would fall back to
  // the system's configuration and its key bindings.
  std::string wm_config_;
};

// A private D-Bus session bus (dbus-daemon); sets DBUS_SESSION_BUS_ADDRESS
// for this process and restores it afterwards.
class SessionBus {
 public:
  SessionBus();
  ~SessionBus();
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  const std::string& address() const { return address_; }

 private:
  std::string address_;
  std::string previous_;
  bool had_previous_ = false;
  ChildProcess daemon_;
};

}  // namespace ferrow::app::testing
