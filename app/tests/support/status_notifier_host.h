// A panel's tray that comes up when the test says so: a stand-in for a
// StatusNotifierWatcher with its host on the test's session bus
// (status_notifier_host.py), which reads the menu of every item that
// registers with it. Stopped when the object goes.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "app/tests/support/child_process.h"

namespace ferrow::app::testing {

class StatusNotifierHost {
 public:
  // Starts it on DBUS_SESSION_BUS_ADDRESS and returns once it owns its
  // name; throws when it does not come up.
  StatusNotifierHost();
  ~StatusNotifierHost();
  StatusNotifierHost(const StatusNotifierHost&) = delete;
  StatusNotifierHost& operator=(const StatusNotifierHost&) = delete;

  // The services of the items registered so far.
  std::vector<std::string> items() const;
  // Their menus as read so far: each one's labels joined by "|", "-" for a
  // separator. An item whose menu the host read again appears again.
  std::vector<std::string> menus() const;

 private:
  std::vector<std::string> reported(const std::string& kind) const;

  std::filesystem::path report_;
  ChildProcess process_;
};

}  // namespace ferrow::app::testing
