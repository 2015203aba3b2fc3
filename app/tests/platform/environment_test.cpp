/*
 * Builds an Environment from a table of variables and checks the folders it derives. An unset,
 * empty or relative value counts as absent: home then falls back to the given "/pw", config and
 * data to folders under home, and the runtime folder to none.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/platform/environment.h"

namespace ferrow::app {
namespace {

TEST(EnvironmentTest, IgnoresUnsetEmptyAndRelativeValues) {
  struct Case {
    std::map<std::string, std::string> vars;
    std::string home, config, data;
    std::optional<std::string> runtime;
  };
  // Paths are also normalised: "/srv/u/../cfg//" becomes "/srv/cfg", and a home of "/" gives
  // "/.local/share" without a doubled slash.
  const Case cases[] = {
      {{{"HOME", "/h"}}, "/h", "/h/.config", "/h/.local/share", std::nullopt},
      {{{"HOME", "/h"}, {"XDG_CONFIG_HOME", "/c"}, {"XDG_DATA_HOME", "/d"}, {"XDG_RUNTIME_DIR", "/r"}},
       "/h", "/c", "/d", "/r"},
      {{{"HOME", "/h"}, {"XDG_CONFIG_HOME", "rel/c"}, {"XDG_DATA_HOME", ""}, {"XDG_RUNTIME_DIR", "r"}},
       "/h", "/h/.config", "/h/.local/share", std::nullopt},
      {{{"HOME", ""}}, "/pw", "/pw/.config", "/pw/.local/share", std::nullopt},
      {{{"HOME", "relative"}}, "/pw", "/pw/.config", "/pw/.local/share", std::nullopt},
      // Spelled loosely, each compares equal to the paths walks and events name.
      {{{"HOME", "/home//u/"}, {"XDG_DATA_HOME", "/home/u/.local/share/"}, {"XDG_RUNTIME_DIR", "/run/./user/1000/"}},
       "/home/u", "/home/u/.config", "/home/u/.local/share", "/run/user/1000"},
      {{{"HOME", "/"}, {"XDG_CONFIG_HOME", "/srv/u/../cfg//"}}, "/", "/srv/cfg", "/.local/share", std::nullopt},
  };
  for (const auto& c : cases) {
    // The lookup answers like getenv, with a null pointer for an unset variable. The strings it
    // returns belong to the case, which outlives env.
    Environment env(
        [&](const char* var) -> const char* {
          auto it = c.vars.find(var);
          return it == c.vars.end() ? nullptr : it->second.c_str();
        },
        "/pw");
    EXPECT_EQ(env.home(), c.home);
    EXPECT_EQ(env.configHome(), c.config);
    EXPECT_EQ(env.dataHome(), c.data);
    EXPECT_EQ(env.runtimeDir(), c.runtime);
  }
}

}  // namespace
}  // namespace ferrow::app
