/*
 * Checks the text that names the inotify limit behind a failed call, using a temporary folder in
 * place of /proc. Each case writes the settings it wants found and leaves out those given as null.
 * The lower value is named, a tie goes to the system's, and an unreadable one shows as "?".
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "app/platform/inotify_tree.h"
#include "support/temp_dir.h"

namespace ferrow::app {
namespace {

TEST(InotifyLimitTest, NamesTheLowerOfTheSystemsAndTheNamespacesSetting) {
  struct Case {
    int errnum;
    const char* system;  // null: no such file
    const char* user;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {ENOSPC, "8192", "8192", "fs.inotify.max_user_watches = 8192"},
      {ENOSPC, "8192", "100", "user.max_inotify_watches = 100"},
      {ENOSPC, "8192", nullptr, "fs.inotify.max_user_watches = 8192"},
      {ENOSPC, nullptr, nullptr, "fs.inotify.max_user_watches = ?"},
      {EMFILE, "128", "1024", "fs.inotify.max_user_instances = 128"},
      {EMFILE, "128", "4", "user.max_inotify_instances = 4"},
      {ENOMEM, "8192", "8192", std::nullopt},
  };
  for (const auto& c : cases) {
    ferrow::testing::TempDir proc;
    // ENOMEM gets the watch files too, so its missing text is due to the error and not to missing
    // settings.
    const bool watches = c.errnum != EMFILE;
    if (c.system) proc.write(watches ? "fs/inotify/max_user_watches" : "fs/inotify/max_user_instances", std::string(c.system) + "\n");
    if (c.user) proc.write(watches ? "user/max_inotify_watches" : "user/max_inotify_instances", std::string(c.user) + "\n");
    EXPECT_EQ(inotify_limit_text(c.errnum, proc.path()), c.text) << c.errnum << " " << (c.user ? c.user : "-");
  }
}

}  // namespace
}  // namespace ferrow::app
