/*
 * Resolves the user's folders by passing each variable through absolute(), which drops unusable
 * values and normalises the rest, and by building the XDG defaults on home(). No result is cached,
 * so a changed variable shows in the next call.
 */
#include "app/platform/environment.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "exclude.h"

namespace ferrow::app {

namespace {

std::string password_database_home() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd pw{};
  passwd* found = nullptr;
  // A uid without an entry also returns 0, with found left null, so both are tested. pw_dir points
  // into buf and is copied into the returned string before buf goes.
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir) {
    return found->pw_dir;
  }
  return "/";
}

}  // namespace

Environment::Environment() : Environment([](const char* var) { return std::getenv(var); }) {}

Environment::Environment(Lookup lookup, std::string password_home)
    : lookup_(std::move(lookup)), password_home_(std::move(password_home)) {}

std::optional<std::string> Environment::absolute(const char* var) const {
  const char* value = lookup_(var);
  // An empty value starts with the terminator, so this one test rejects it along with relative
  // paths.
  if (!value || value[0] != '/') return std::nullopt;
  return exclude::normalize_path(value);
}

std::string Environment::home() const {
  if (auto home = absolute("HOME")) return *home;
  return exclude::normalize_path(password_home_.empty() ? password_database_home() : password_home_);
}

std::string Environment::configHome() const {
  // A home of "/" gives "//.config" here, which normalising turns into "/.config".
  return absolute("XDG_CONFIG_HOME").value_or(exclude::normalize_path(home() + "/.config"));
}

std::string Environment::dataHome() const {
  return absolute("XDG_DATA_HOME").value_or(exclude::normalize_path(home() + "/.local/share"));
}

std::string Environment::cacheHome() const {
  return absolute("XDG_CACHE_HOME").value_or(exclude::normalize_path(home() + "/.cache"));
}

std::optional<std::string> Environment::runtimeDir() const { return absolute("XDG_RUNTIME_DIR"); }

}  // namespace ferrow::app
