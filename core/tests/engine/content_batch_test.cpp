// Content batches through the header, with the engine's file system and
// clock replaced: failures a root-run CI cannot produce on a real disk, files
// that change while they are extracted, the time budget, cancelling, and PDF
// readers (stand-ins of the helper) that reach a limit or are cancelled.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "ffi/ffi_support.h"
#include "ffi/frame.h"
#include "ffi/index_file.h"
#include "platform/file.h"
#include "platform/os_error.h"
#include "support/fake_clock.h"

namespace ferrow::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// The real file system, except that a path can be made to fail, and a hook
// runs before each status read (which is where extraction of a file starts).
class HookedFs : public platform::FileSystem {
 public:
  platform::OsResult<platform::FileStatus> lstat(const std::string& path) const override {
    if (before_lstat) before_lstat(path);
    if (auto it = errors.find(path); it != errors.end()) return std::unexpected(it->second);
    return platform::real_fs().lstat(path);
  }
  platform::OsResult<platform::FileStatus> stat(const std::string& path) const override {
    return platform::real_fs().stat(path);
  }
  platform::OsResult<std::vector<std::string>> list_dir(const std::string& path) const override {
    return platform::real_fs().list_dir(path);
  }

  std::map<std::string, int> errors;
  std::function<void(const std::string&)> before_lstat;
};

class ContentBatchTest : public TreeIndexTest {
 protected:
  void SetUp() override {
    TreeIndexTest::SetUp();
    ffi::engine_of(index.engine()).set_io(fs, clock);
  }

  // Files f0.txt (oldest) to f{n-1}.txt (newest), scanned.
  void make_files(int n) {
    for (int i = 0; i < n; ++i) {
      std::string path = index.dir().write("tree/f" + std::to_string(i) + ".txt", "word" + std::to_string(i));
      std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - std::chrono::hours(n - i));
    }
    scan();
  }
  void scan() { ASSERT_FALSE(json::parse(index.scan()).contains("error")); }
  std::string file(int i) const { return tree + "/f" + std::to_string(i) + ".txt"; }
  json batch(uint32_t files = 50, uint32_t budget_ms = 60'000) {
    return take_json(fw_index_content(index.engine(), files, budget_ms));
  }
  json content(const std::string& query) { return take_json(fw_search_content(index.engine(), query.c_str(), 10, 0)); }

  HookedFs fs;
  FakeClock clock;
};

// Permission problems are skipped quietly; a drive that stops answering is
// an error that ends the batch after a pause; any other failure is an error
// and the batch goes on.
TEST_F(ContentBatchTest, FailuresByErrorNumber) {
  struct Case {
    int errnum;
    int indexed, skipped, remaining;
    bool message;
    bool pause;
  };
  const std::vector<Case> cases = {
      {EACCES, 2, 1, 0, false, false},  {EPERM, 2, 1, 0, false, false},    {ENOENT, 2, 0, 0, true, false},
      {EIO, 0, 0, 2, true, true},       {ENXIO, 0, 0, 2, true, true},      {ENODEV, 0, 0, 2, true, true},
      {ENOTCONN, 0, 0, 2, true, true},  {ETIMEDOUT, 0, 0, 2, true, true},  {EINVAL, 2, 0, 0, true, false},
  };
  make_files(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::os_error_text(c.errnum));
    fs.errors = {{file(2), c.errnum}};  // the newest comes first
    ASSERT_FALSE(take_json(fw_wipe(index.engine())).contains("error"));
    scan();
    const size_t sleeps_before = clock.sleeps().size();
    const size_t errors_before = index.stats()["recent_errors"].size();

    json counts = batch();
    EXPECT_EQ(counts["indexed"], c.indexed);
    EXPECT_EQ(counts["skipped"], c.skipped);
    EXPECT_EQ(counts["remaining"], c.remaining);
    json errors = index.stats()["recent_errors"];
    ASSERT_EQ(errors.size(), errors_before + (c.message ? 1 : 0));
    if (c.message) {
      EXPECT_EQ(errors.back(), file(2) + ": " + platform::os_error_text(c.errnum));
    }
    const bool paused = clock.sleeps().size() > sleeps_before && clock.sleeps().back() == 3s;
    EXPECT_EQ(paused, c.pause);
  }
}

// A file whose drive stopped answering may be fine: it stays pending, and
// is not tried again (nor counted as remaining) until a volume comes online.
TEST_F(ContentBatchTest, FileOnADriveThatStoppedAnsweringStaysPending) {
  make_files(3);
  fs.errors = {{file(2), EIO}};
  json first = batch();
  EXPECT_EQ(first["indexed"], 0);
  EXPECT_EQ(first["remaining"], 2);
  EXPECT_EQ(index.stats()["content_pending"], 3);
  std::vector<std::string> tried;
  fs.before_lstat = [&](const std::string& path) { tried.push_back(path); };
  json second = batch();
  EXPECT_EQ(tried, (std::vector<std::string>{file(1), file(0)}));
  EXPECT_EQ(second["indexed"], 2);
  EXPECT_EQ(second["remaining"], 0);
  EXPECT_EQ(index.stats()["content_pending"], 1);

  fs.errors.clear();
  fw_set_volume_online(index.engine(), "/media/usb", true);
  json third = batch();
  EXPECT_EQ(third["indexed"], 1);
  EXPECT_EQ(content("word2")["total"], 1);
}

// Files on an offline volume are neither tried nor counted as remaining;
// they wait, pending, for the volume to come back.
TEST_F(ContentBatchTest, FilesOnOfflineVolumesWait) {
  make_files(1);
  index.dir().write("tree/vol/a.txt", "alpha");
  index.dir().write("tree/vol/deeper/b.txt", "beta");
  index.dir().write("tree/volume.txt", "gamma");  // beside the volume, not on it
  scan();
  std::vector<std::string> tried;
  fs.before_lstat = [&](const std::string& path) { tried.push_back(path); };
  fw_set_volume_online(index.engine(), (tree + "/vol/").c_str(), false);
  json counts = batch();
  std::sort(tried.begin(), tried.end());
  EXPECT_EQ(tried, (std::vector<std::string>{file(0), tree + "/volume.txt"}));
  EXPECT_EQ(counts["indexed"], 2);
  EXPECT_EQ(counts["remaining"], 0);
  EXPECT_EQ(index.stats()["content_pending"], 2);

  fw_set_volume_online(index.engine(), "/", false);  // holds every file
  EXPECT_EQ(batch()["remaining"], 0);
  fw_set_volume_online(index.engine(), "/", true);
  fw_set_volume_online(index.engine(), (tree + "/vol").c_str(), true);
  counts = batch();
  EXPECT_EQ(counts["indexed"], 2);
  EXPECT_EQ(counts["remaining"], 0);
  EXPECT_EQ(content("beta")["total"], 1);
}

TEST_F(ContentBatchTest, FileChangedBetweenListingAndStoringIsNotStored) {
  make_files(2);
  // While f1 is being extracted its text changes and a change batch records it.
  fs.before_lstat = [&](const std::string& path) {
    if (path != file(1)) return;
    fs.before_lstat = nullptr;
    index.dir().write("tree/f1.txt", "replacement text");
    // Runs because the content batch holds no lock while it extracts.
    json applied = json::parse(index.apply(json::array({{{"path", file(1)}}}).dump().c_str()));
    ASSERT_EQ(applied["upserted"], 1) << applied;
  };
  json counts = batch();
  EXPECT_EQ(counts["indexed"], 1) << "f0 only";
  EXPECT_EQ(counts["remaining"], 1) << "f1 waits for the next batch with its new values";
  EXPECT_EQ(content("word1")["total"], 0) << "the stale text was not stored";

  counts = batch();
  EXPECT_EQ(counts["indexed"], 1);
  EXPECT_EQ(content("replacement")["total"], 1);
  EXPECT_EQ(index.stats()["recent_errors"], json::array());
}

TEST_F(ContentBatchTest, FileRemovedBetweenListingAndStoringIsNotCounted) {
  make_files(2);
  fs.before_lstat = [&](const std::string& path) {
    if (path != file(1)) return;
    std::filesystem::remove(path);
    index.apply(json::array({{{"path", path}}}).dump().c_str());
  };
  json counts = batch();
  EXPECT_EQ(counts["indexed"], 1);
  EXPECT_EQ(counts["skipped"], 0);
  EXPECT_EQ(counts["remaining"], 0);
  EXPECT_EQ(index.stats()["recent_errors"], json::array()) << "no message for a file that is gone from the index";
}

TEST_F(ContentBatchTest, NoNewFileOnceTheBudgetIsSpent) {
  make_files(5);
  // Each extraction takes 4 ms of the fake clock.
  fs.before_lstat = [&](const std::string&) { clock.advance(4ms); };
  json counts = batch(50, 10);
  EXPECT_EQ(counts["indexed"], 3) << "started at 0, 4 and 8 ms; 12 ms is past the budget";
  EXPECT_EQ(counts["remaining"], 2);
  EXPECT_EQ(counts["ms"], 12.0);
  // A budget of 0 is 1 ms: the first file always starts.
  counts = batch(50, 0);
  EXPECT_EQ(counts["indexed"], 1);
  EXPECT_EQ(counts["remaining"], 1);
}

TEST_F(ContentBatchTest, MillisecondsAreRoundedToTheMicrosecond) {
  make_files(3);
  for (auto [elapsed, ms] : std::vector<std::pair<std::chrono::nanoseconds, double>>{
           {1234567ns, 1.235}, {2000499ns, 2.0}, {2000500ns, 2.001}}) {
    fs.before_lstat = [&, elapsed](const std::string&) { clock.advance(elapsed); };
    EXPECT_EQ(batch(1)["ms"], ms) << elapsed.count();
  }
}

TEST_F(ContentBatchTest, CancelDuringABatchStopsBeforeTheNextFile) {
  make_files(3);
  fs.before_lstat = [&](const std::string&) { fw_cancel_indexing(index.engine()); };
  json counts = batch();
  EXPECT_EQ(counts["indexed"], 1) << "the file under way is finished";
  EXPECT_EQ(counts["remaining"], 2);
}

// A cancel is meant for every batch running when it is asked for: a scan
// or change batch that starts meanwhile does not clear it. Nor does the
// batch sleep its pacing once cancelled.
TEST_F(ContentBatchTest, ACancelStaysRaisedWhenAScanStartsBesideTheBatch) {
  make_files(3);
  ASSERT_FALSE(json::parse(index.configure(R"({"cpu_target_percent":10})")).contains("error"));
  fs.before_lstat = [&](const std::string&) {
    fs.before_lstat = nullptr;
    clock.advance(100ms);  // work the pacing would sleep for
    fw_cancel_indexing(index.engine());
    scan();  // the writer is free while a file is read
  };
  json counts = batch();
  EXPECT_EQ(counts["indexed"], 1) << "the file under way is finished, no other is begun";
  EXPECT_EQ(counts["remaining"], 2);
  EXPECT_TRUE(clock.sleeps().empty());
}

class PdfReaderBatchTest : public ContentBatchTest {
 protected:
  void SetUp() override {
    ContentBatchTest::SetUp();
    pdf = index.dir().write("tree/report.pdf", "%PDF-1.4 a stand-in is reading it");
    scan();
  }
  // The stand-in of the PDF reader named `mode` (core/tests/extract/fake_pdf_text).
  void reader(const std::string& mode, uint64_t memory_limit_bytes = 1ull << 30) {
    extract::PdfHelper helper;
    helper.path = std::string(FERROW_TEST_FAKE_PDF_DIR) + "/fake-pdf-" + mode;
    helper.memory_limit_bytes = memory_limit_bytes;
    ffi::engine_of(index.engine()).set_pdf_helper(helper);
  }
  int64_t state() const { return scalar(index.db_path(), "SELECT content_state FROM files WHERE name = 'report.pdf'"); }

  std::string pdf;
};

// A reader that reaches a limit may only have met a busy machine: the file
// stays pending and is read once more with room (twice the memory here);
// only a second such end is an error, and the file is then left alone
// until it changes.
TEST_F(PdfReaderBatchTest, AReaderAtALimitIsTriedOnceMoreWithRoomBeforeAnError) {
  struct Case {
    const char* name;
    uint64_t memory_limit_bytes;  // the stand-in needs 384 MiB
    int64_t indexed, state;
    json errors;
  };
  const Case cases[] = {
      {"room enough", 256ull << 20, 1, 1, json::array()},
      {"never enough", 64ull << 20, 0, 3, json::array({pdf + ": pdf: reading needed more than 128 MiB of memory"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(take_json(fw_wipe(index.engine())).contains("error"));
    scan();
    reader("roomy", c.memory_limit_bytes);
    json first = batch();
    EXPECT_EQ(first["indexed"], 0);
    EXPECT_EQ(first["skipped"], 0);
    EXPECT_EQ(first["remaining"], 1);
    EXPECT_EQ(state(), 0);
    EXPECT_EQ(index.stats()["recent_errors"], json::array()) << "no verdict yet";

    json second = batch();
    EXPECT_EQ(second["indexed"], c.indexed);
    EXPECT_EQ(second["remaining"], 0);
    EXPECT_EQ(state(), c.state);
    EXPECT_EQ(index.stats()["recent_errors"], c.errors);
    EXPECT_EQ(content("room")["total"], c.indexed);
  }
}

// Cancelling, or pausing, while a PDF is read kills its reader at once; the
// file stays pending, and no reader is left running.
TEST_F(PdfReaderBatchTest, ACancelKillsTheRunningReaderAndLeavesTheFilePending) {
  reader("hang");  // reads, says it started, then never answers
  const std::string fifo = index.dir().join("started");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ::setenv("FAKE_PDF_STARTED", fifo.c_str(), 1);
  for (const bool pause : {false, true}) {
    SCOPED_TRACE(pause ? "pause" : "cancel");
    json counts;
    std::jthread batcher([&] { counts = batch(); });  // joined also when an assertion returns early
    // Waits for the reader's pid; a reader that never starts ends the wait.
    const platform::UniqueFd started(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK));
    pollfd ready{started.get(), POLLIN, 0};
    ASSERT_EQ(::poll(&ready, 1, 60'000), 1);
    char pid_text[32] = {};
    ASSERT_GT(::read(started.get(), pid_text, sizeof pid_text - 1), 0);
    const pid_t pid = static_cast<pid_t>(std::atol(pid_text));
    if (pause) {
      fw_set_paused(index.engine(), true);
    } else {
      fw_cancel_indexing(index.engine());
    }
    batcher.join();
    fw_set_paused(index.engine(), false);
    EXPECT_EQ(counts["indexed"], 0) << counts;
    EXPECT_EQ(counts["remaining"], 1);
    EXPECT_EQ(state(), 0);
    EXPECT_EQ(index.stats()["recent_errors"], json::array());
    EXPECT_EQ(::kill(pid, 0), -1) << "the reader was killed and reaped";
    EXPECT_EQ(errno, ESRCH);
  }
  ::unsetenv("FAKE_PDF_STARTED");
}

}  // namespace
}  // namespace ferrow::testing
