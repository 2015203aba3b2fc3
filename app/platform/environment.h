// Where the user's folders are: HOME and the XDG base directories. A value
// that is unset, empty or relative is ignored, as the XDG rules say, and the
// default under HOME is used; HOME itself falls back to the password
// database. Every folder comes back normalised (no doubled or trailing "/",
// no "." or ".."), so it compares equal to the paths walks and events name.
// Reads the environment on each call; `lookup` lets tests supply their own.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace ferrow::app {

class Environment {
 public:
  using Lookup = std::function<const char*(const char*)>;

  Environment();  // the process's environment
  explicit Environment(Lookup lookup, std::string password_home = {});

  std::string home() const;
  std::string configHome() const;   // $XDG_CONFIG_HOME, else ~/.config
  std::string dataHome() const;     // $XDG_DATA_HOME, else ~/.local/share
  std::string cacheHome() const;    // $XDG_CACHE_HOME, else ~/.cache
  // $XDG_RUNTIME_DIR when it is set and absolute; there is no default.
  std::optional<std::string> runtimeDir() const;

 private:
  std::optional<std::string> absolute(const char* var) const;
  Lookup lookup_;
  std::string password_home_;  // fixed for tests; empty reads getpwuid_r
};

}  // namespace ferrow::app
