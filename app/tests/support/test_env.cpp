/*
 * Gives the process a temporary folder, points the home and XDG variables into it and clears those
 * that lead to a display or session bus. The destructor removes the folder but does not restore
 * the variables, so the object has to be created before anything reads them and outlive whatever
 * uses the folders.
 */
#include "app/tests/support/test_env.h"

#include <sys/stat.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace ferrow::app::testing {

TestEnvironment::TestEnvironment() {
  std::string pattern = (std::filesystem::temp_directory_path() / "ferrow-app-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  const std::pair<const char*, const char*> dirs[] = {
      {"HOME", "home"},           {"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "data"},
      {"XDG_CACHE_HOME", "cache"}, {"XDG_STATE_HOME", "state"},  {"XDG_RUNTIME_DIR", "runtime"},
  };
  for (const auto& [var, name] : dirs) {
    const auto dir = root_ / name;
    std::filesystem::create_directories(dir);
    ::chmod(dir.c_str(), 0700);
    ::setenv(var, dir.c_str(), 1);
  }
  for (const char* var : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_SESSION_TYPE",
                          "XDG_CURRENT_DESKTOP", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS"}) {
    ::unsetenv(var);
  }
}

TestEnvironment::~TestEnvironment() {
  std::error_code ec;
  // The error_code form keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(root_, ec);
}

}  // namespace ferrow::app::testing
