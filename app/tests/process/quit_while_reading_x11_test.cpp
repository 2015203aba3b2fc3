// Quitting while a document is read: the reader the core started for it is
// stopped at once and the process ends cleanly, leaving no reader behind.
// Ferrow runs from a folder of the test's own, where a stand-in reader that
// never answers lies beside it as ferrow-pdf-text: the program looks for its
// reader next to itself first.
#include <dirent.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <optional>

#include "app/tests/process/process_harness.h"

namespace ferrow::app::process {
namespace {

// The process whose parent is `parent` and whose program is `exe`.
std::optional<pid_t> childRunning(pid_t parent, const fs::path& exe) {
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return std::nullopt;
  std::optional<pid_t> found;
  while (const dirent* entry = ::readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atol(entry->d_name));
    if (pid <= 0) continue;
    std::error_code ec;
    if (fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec) != exe || ec) continue;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // "pid (comm) state ppid ...": the parent follows the state, after the last ')'.
    std::istringstream after(line.substr(line.rfind(')') + 1));
    std::string state;
    pid_t ppid = 0;
    if (after >> state >> ppid && ppid == parent) found = pid;
  }
  ::closedir(proc);
  return found;
}

// Kills a reader still running when the test ends, whatever happened.
struct ReaderGuard {
  std::optional<pid_t> pid;
  ~ReaderGuard() {
    if (pid && ::kill(*pid, 0) == 0) ::kill(*pid, SIGKILL);
  }
};

TEST_F(ProcessTest, QuittingWhileADocumentIsReadStopsItsReaderAndEndsCleanly) {
  user.welcomeDone();
  user.write("Documents/annual-report.pdf", "%PDF-1.4 read by a reader that never answers\n");
  const fs::path bin = user.beside("bin");
  fs::create_directories(bin);
  fs::copy_file(FERROW_EXE, bin / "ferrow");
  fs::copy_file(FERROW_NEVER_ANSWERING_READER, bin / "ferrow-pdf-text");
  const fs::path reader_exe = fs::canonical(bin / "ferrow-pdf-text");

  ChildProcess ferrow({(bin / "ferrow").string()});
  ASSERT_TRUE(launched(ferrow, user));
  ReaderGuard reader;
  ASSERT_TRUE(eventually(
      [&] {
        reader.pid = childRunning(ferrow.pid(), reader_exe);
        return reader.pid.has_value();
      },
      kIndexTimeout))
      << "no reader was started for the document";

  const auto asked = std::chrono::steady_clock::now();
  ferrow.signal(SIGTERM);
  EXPECT_EQ(ferrow.waitForExit(kEndTimeout), 0);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
  RecordProperty("quit_ms", std::to_string(took.count()));
  std::printf("ended %lld ms after SIGTERM\n", static_cast<long long>(took.count()));
  // Killed and reaped by Ferrow itself before it ended, not left to run on.
  EXPECT_EQ(::kill(*reader.pid, 0), -1) << "the reader outlived Ferrow";
  EXPECT_EQ(errno, ESRCH);
  // The engine was closed, not left behind by a quick exit.
  EXPECT_FALSE(fs::exists(user.index().string() + "-wal"));
  // The document was not judged: it is read again at the next start.
  EXPECT_FALSE(Index(user.index()).contentsDone());
}

}  // namespace
}  // namespace ferrow::app::process
