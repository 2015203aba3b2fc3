// What every application test process starts with: a temporary HOME and XDG
// folders of its own (removed at exit), no display and no session bus of the
// developer's, so that nothing a test does reaches the real ones.
#pragma once

#include <filesystem>

namespace ferrow::app::testing {

class TestEnvironment {
 public:
  // Creates the folders and points HOME, XDG_CONFIG_HOME, XDG_DATA_HOME,
  // XDG_CACHE_HOME, XDG_STATE_HOME and XDG_RUNTIME_DIR (0700) at them; unsets
  // DISPLAY, WAYLAND_DISPLAY and DBUS_SESSION_BUS_ADDRESS.
  TestEnvironment();
  ~TestEnvironment();
  TestEnvironment(const TestEnvironment&) = delete;
  TestEnvironment& operator=(const TestEnvironment&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path home() const { return root_ / "home"; }

 private:
  std::filesystem::path root_;
};

}  // namespace ferrow::app::testing
