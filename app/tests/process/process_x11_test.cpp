// The whole application as a user runs it: build/app/ferrow started under
// the test's Xvfb with openbox (a desktop without a tray), each test with a
// home and XDG folders of its own. Keys come through XTest; screenshots of
// the steps are kept under artefacts/process/ beside this executable.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include <stdlib.h>
#include <sys/stat.h>

#include "app/tests/support/child_process.h"
#include "app/tests/support/x_server.h"

namespace ferrow::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ChildProcess;

// Long enough for a loaded machine under the sanitizers.
constexpr auto kStartTimeout = 60s;
constexpr auto kEndTimeout = 20s;

// A user's folders, made fresh for one test and removed after it. The root
// is short: the instance socket's path must fit a socket address.
class UserFolders {
 public:
  UserFolders() {
    std::string pattern = "/tmp/fw-XXXXXX";
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    const std::pair<const char*, const char*> dirs[] = {
        {"HOME", "home"}, {"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "data"},
        {"XDG_CACHE_HOME", "cache"}, {"XDG_RUNTIME_DIR", "run"},
    };
    for (const auto& [var, dir] : dirs) {
      fs::create_directories(root_ / dir);
      ::chmod((root_ / dir).c_str(), 0700);
      ::setenv(var, (root_ / dir).c_str(), 1);
    }
  }
  ~UserFolders() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  UserFolders(const UserFolders&) = delete;
  UserFolders& operator=(const UserFolders&) = delete;

  fs::path home() const { return root_ / "home"; }
  fs::path index() const { return root_ / "data" / "Ferrow" / "index.sqlite"; }

 private:
  fs::path root_;
};

// Polls a condition of the outside world until it holds or `timeout` passes.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

void screenshot(const std::string& name) {
  const fs::path dir = fs::canonical("/proc/self/exe").parent_path() / "artefacts" / "process";
  fs::create_directories(dir);
  ChildProcess shot({"import", "-window", "root", (dir / (name + ".png")).string()});
  shot.waitForExit(10s);
}

ChildProcess startFerrow() { return ChildProcess({FERROW_EXE}); }

// Waits until the first instance has opened its index (the launch sequence
// has run); false when it ended or the time ran out first.
bool launched(ChildProcess& ferrow, const UserFolders& user) {
  bool ended = false;
  const bool opened = eventually(
      [&] {
        ended = ferrow.waitForExit(0ms).has_value();
        return ended || fs::exists(user.index());
      },
      kStartTimeout);
  return opened && !ended;
}

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::XServer::current().startWindowManager(); }
  UserFolders user;
};

TEST_F(ProcessTest, EachQuitSignalEndsTheProcessWithStatusZeroAndTheIndexClosed) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    UserFolders user;  // a new index each time, so its file says this start launched
    ChildProcess ferrow = startFerrow();
    ASSERT_TRUE(launched(ferrow, user));
    screenshot("started");
    ferrow.signal(signal);
    EXPECT_EQ(ferrow.waitForExit(kEndTimeout), 0);
    // A closed engine leaves no write-ahead log behind.
    EXPECT_FALSE(fs::exists(user.index().string() + "-wal"));
  }
}

TEST_F(ProcessTest, ASecondLaunchHandsOverToTheFirstAndEndsWithStatusZero) {
  ChildProcess first = startFerrow();
  ASSERT_TRUE(launched(first, user));
  ChildProcess second = startFerrow();
  EXPECT_EQ(second.waitForExit(kStartTimeout), 0);
  EXPECT_EQ(first.waitForExit(0ms), std::nullopt);  // still running
  first.signal(SIGTERM);
  EXPECT_EQ(first.waitForExit(kEndTimeout), 0);
}

}  // namespace
}  // namespace ferrow::app
