/*
 * Covers the three parts of running only once per user: choosing a private folder, claiming the
 * lock and socket in it, and asking the running instance to come forward. The tests use real
 * folders and local sockets, but client timeouts run on a manual executor, so they expire only
 * when a test advances it. Claimant and clients share one process, and waitFor() gives the socket
 * traffic time to be handled.
 */
#include "app/platform/single_instance.h"

#include <gtest/gtest.h>

#include <QLocalSocket>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "app/tests/support/manual_executor.h"
#include "app/tests/support/wait.h"

namespace ferrow::app {
namespace {

namespace fs = std::filesystem;
using testing::ManualExecutor;
using testing::waitFor;

// The path depends only on HOME and the process id, so two of these must not be alive at once in
// one process. The constructor clears what an earlier process with the same id may have left. HOME
// must be set.
struct Scratch {
  fs::path root = fs::path(std::getenv("HOME")) / ("instance-" + std::to_string(::getpid()));
  Scratch() {
    fs::remove_all(root);
    fs::create_directories(root);
  }
  ~Scratch() { fs::remove_all(root); }
};

// Unset variables give nullptr, as getenv does. The returned pointers lead into the map held by
// the closure and are valid no longer than it is.
Environment environment(std::map<std::string, std::string> vars) {
  return Environment([vars = std::move(vars)](const char* name) -> const char* {
    auto it = vars.find(name);
    return it == vars.end() ? nullptr : it->second.c_str();
  });
}

// lstat reports on a link itself, not on its target. A path that cannot be read gives 0, which no
// expected mode here equals.
unsigned mode(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(InstanceFolderTest, TheUsersOwn0700FolderInTheRuntimeDirElseUnderTmp) {
  Scratch s;
  const auto runtime = s.root / "run";
  fs::create_directory(runtime);
  // The fallback folder does not exist yet, so this result can only come from the runtime
  // directory.
  auto in_runtime = prepareInstanceFolder(environment({{"XDG_RUNTIME_DIR", runtime}}), s.root / "tmp");
  ASSERT_TRUE(in_runtime) << in_runtime.error();
  EXPECT_EQ(*in_runtime, runtime / "Ferrow");
  EXPECT_EQ(mode(*in_runtime), 0700u);

  fs::create_directory(s.root / "tmp");
  const auto own = s.root / "tmp" / ("Ferrow-" + std::to_string(::geteuid()));
  fs::create_directory(own);
  ::chmod(own.c_str(), 0755);  // a wider mode is narrowed
  // A relative XDG_RUNTIME_DIR is passed over, which leads to the fallback. Its folder name
  // carries the effective user id, since users share a temporary directory.
  auto in_tmp = prepareInstanceFolder(environment({{"XDG_RUNTIME_DIR", "relative/run"}}), s.root / "tmp");
  ASSERT_TRUE(in_tmp) << in_tmp.error();
  EXPECT_EQ(*in_tmp, own);
  EXPECT_EQ(mode(own), 0700u);
}

TEST(InstanceFolderTest, ALinkAFileOrSomeoneElsesFolderIsRefused) {
  Scratch s;
  const auto tmp = s.root / "tmp";
  const auto name = tmp / ("Ferrow-" + std::to_string(::geteuid()));
  const auto target = s.root / "elsewhere";
  struct Case {
    const char* what;
    std::function<bool()> make;  // false: cannot be made here
    const char* message;
  };
  const Case cases[] = {
      {"a link to a folder of ours",
       [&] { fs::create_directory(target), fs::create_directory_symlink(target, name); return true; },
       "it is a link"},
      {"a file", [&] { std::fclose(std::fopen(name.c_str(), "w")); return true; }, "it is not a folder"},
      {"someone else's folder",
       [&] { fs::create_directory(name); return ::chown(name.c_str(), 65534, 65534) == 0; },
       "belongs to another user"},
  };
  for (const auto& c : cases) {
    // remove_all deletes a link without following it, so the link's target needs its own removal
    // before the next case.
    fs::remove_all(tmp);
    fs::remove_all(target);
    fs::create_directory(tmp);
    // Giving a folder to another user normally takes root; without it the case is reported as
    // failed and the loop goes on.
    if (!c.make()) {
      ADD_FAILURE() << c.what << " cannot be made without root";
      continue;
    }
    auto folder = prepareInstanceFolder(environment({}), tmp);
    ASSERT_FALSE(folder) << c.what;
    EXPECT_NE(folder.error().find(c.message), std::string::npos) << c.what << ": " << folder.error();
  }
}

// Members are destroyed in reverse order: `first` goes before the executor it was given and before
// the folder that holds its socket.
struct SingleInstanceTest : ::testing::Test {
  Scratch s;
  ManualExecutor timers;
  std::unique_ptr<SingleInstance> first;
  int reopens = 0;

  void SetUp() override {
    auto claimed = SingleInstance::claim(s.root, timers);
    ASSERT_TRUE(claimed) << claimed.error();
    ASSERT_NE(*claimed, nullptr);
    first = std::move(*claimed);
    first->setOnReopen([this] { ++reopens; });
  }

  // A raw client of the first instance's socket.
  std::unique_ptr<QLocalSocket> connect() {
    auto socket = std::make_unique<QLocalSocket>();
    socket->connectToServer(QString::fromStdString((s.root / "socket").string()));
    EXPECT_TRUE(socket->waitForConnected(5000));
    return socket;
  }
};

TEST_F(SingleInstanceTest, ASecondClaimFindsTheLockTakenUntilTheFirstIsGone) {
  // A claim has three outcomes: an error, a null pointer when another instance holds the lock, or
  // the instance itself. Being second is therefore a success with nothing in it.
  auto second = SingleInstance::claim(s.root, timers);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(*second, nullptr);
  first.reset();
  auto again = SingleInstance::claim(s.root, timers);  // its socket file is still there
  ASSERT_TRUE(again) << again.error();
  EXPECT_NE(*again, nullptr);
}

TEST_F(SingleInstanceTest, EachReopenLineComesForwardOnce) {
  ASSERT_TRUE(sendReopen(s.root, std::chrono::seconds(5)));
  ASSERT_TRUE(sendReopen(s.root, std::chrono::seconds(5)));
  EXPECT_TRUE(waitFor([&] { return reopens == 2; }));
}

TEST_F(SingleInstanceTest, AnythingButReopenIsIgnoredAndASilentClientBlocksNobody) {
  auto silent = connect();
  auto unfinished = connect();
  unfinished->write("reopen");  // no end of line
  unfinished->flush();
  std::vector<std::unique_ptr<QLocalSocket>> others;
  // Only a first line that is exactly "reopen" counts. The last text has that line too, but after
  // an empty one, which already decides against it.
  for (QByteArray text : {QByteArray("open\n"), QByteArray("reopen now\n"),
                          QByteArray(200, 'x') + "reopen\n", QByteArray("\nreopen\n")}) {
    others.push_back(connect());
    others.back()->write(text);
    others.back()->flush();
  }
  ASSERT_TRUE(sendReopen(s.root, std::chrono::seconds(5)));  // the marker: handled after the others
  ASSERT_TRUE(waitFor([&] { return reopens == 1; }));
  // Clients that sent a wrong line are dropped at once, before any timer has moved; the silent one
  // stays connected until its timeout.
  for (auto& other : others) {
    EXPECT_TRUE(waitFor([&] { return other->state() == QLocalSocket::UnconnectedState; }));
  }
  EXPECT_EQ(silent->state(), QLocalSocket::ConnectedState);
  timers.advance(SingleInstance::kClientTimeout);
  for (auto* client : {silent.get(), unfinished.get()}) {
    EXPECT_TRUE(waitFor([&] { return client->state() == QLocalSocket::UnconnectedState; }));
  }
  // Checked again after the timeouts, since closing the unfinished client must not turn its
  // "reopen" without a line end into a request.
  EXPECT_EQ(reopens, 1);
}

TEST(SendReopenTest, NoInstanceListeningIsAnError) {
  Scratch s;
  // The folder exists but nobody has claimed it, so there is no socket to connect to.
  auto sent = sendReopen(s.root, std::chrono::milliseconds(100));
  ASSERT_FALSE(sent);
  EXPECT_NE(sent.error().find("does not answer"), std::string::npos) << sent.error();
}

}  // namespace
}  // namespace ferrow::app
