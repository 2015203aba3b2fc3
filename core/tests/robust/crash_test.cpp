// A process killed (SIGKILL) in the middle of a full scan, a change batch or
// a content batch leaves an index that opens, passes every check, and that
// the next run of the same work completes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ferrow.h"
#include "robust/index_check.h"
#include "robust/replies.h"

namespace ferrow::testing {
namespace {

using nlohmann::json;

json call(char* reply) { return json::parse(take_reply(reply)); }
json scan(FwEngine* e) { return call(fw_scan_roots(e)); }

// An index over dir/tree with the CPU target at its top, so work is not
// spread over throttle sleeps, and no default exclusions in the way.
struct Index {
  TempDir dir;
  std::string db_path = dir.join("index/index.sqlite");
  std::string root = dir.join("tree");

  FwEngine* open() const {
    FwEngine* e = fw_engine_open(db_path.c_str());
    EXPECT_NE(e, nullptr);
    return e;
  }
  void configure(FwEngine* e) const {
    json patch = {{"roots", {root}}, {"use_default_exclusions", false}, {"cpu_target_percent", 100}};
    json reply = call(fw_configure(e, patch.dump().c_str()));
    EXPECT_FALSE(reply.contains("error")) << reply;
  }
  int64_t count(const std::string& sql) const { return index_count(db_path, sql); }
  // Writes a tree and scans it once, completely.
  void scanned(int dirs, int files_per_dir) const {
    write_tree(dir, "tree", dirs, files_per_dir);
    FwEngine* e = open();
    configure(e);
    EXPECT_EQ(scan(e)["cancelled"], false);
    fw_engine_close(e);
  }
};

// Runs work in a child process on its own engine and kills it delay_ms after
// the work began. True when the kill came before the work was done.
bool kill_during(const Index& index, const std::function<void(FwEngine*)>& work, int delay_ms) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) ADD_FAILURE() << "pipe";
  pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    FwEngine* e = fw_engine_open(index.db_path.c_str());
    if (e == nullptr) ::_exit(3);
    char mark = 's';
    (void)!::write(pipe_fds[1], &mark, 1);
    work(e);
    mark = 'd';
    (void)!::write(pipe_fds[1], &mark, 1);
    ::pause();  // waits for the kill, as if more work followed
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  char mark = 0;
  EXPECT_EQ(::read(pipe_fds[0], &mark, 1), 1);
  EXPECT_EQ(mark, 's');
  std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child ended with status " << status;
  pollfd p{pipe_fds[0], POLLIN, 0};
  bool done = ::poll(&p, 1, 0) == 1 && ::read(pipe_fds[0], &mark, 1) == 1 && mark == 'd';
  ::close(pipe_fds[0]);
  return !done;
}

// Kills the work again and again, each time a little later, checking the
// index after each kill; at least one kill must have cut the work short.
void kill_repeatedly(const Index& index, const std::function<void(FwEngine*)>& work) {
  int cut_short = 0;
  for (int delay_ms : {0, 2, 10, 30, 80, 200}) {
    cut_short += kill_during(index, work, delay_ms);
    FwEngine* e = index.open();
    ASSERT_NE(e, nullptr) << "after a kill at " << delay_ms << " ms";
    EXPECT_EQ(index_problems(index.db_path), "") << "after a kill at " << delay_ms << " ms";
    fw_engine_close(e);
  }
  EXPECT_GT(cut_short, 0) << "every kill came after the work was done; give it more to do";
}

TEST(CrashSafety, KilledFullScan) {
  Index index;
  int64_t entries = write_tree(index.dir, "tree", 400, 25);
  FwEngine* e = index.open();
  index.configure(e);
  fw_engine_close(e);

  kill_repeatedly(index, [](FwEngine* child) { scan(child); });

  e = index.open();
  json counts = scan(e);
  EXPECT_EQ(counts["cancelled"], false) << counts;
  EXPECT_EQ(index.count("SELECT count(*) FROM files"), entries + 1);  // the root's own row too
  EXPECT_EQ(index_problems(index.db_path), "");
  fw_engine_close(e);
}

TEST(CrashSafety, KilledChangeBatch) {
  Index index;
  index.scanned(40, 25);
  // A batch with much to add and some to remove.
  std::filesystem::remove_all(index.dir.join("tree/group1"));
  write_tree(index.dir, "tree/new", 400, 25, "beta");
  const std::string events = json::array({{{"path", index.root}, {"recursive", true}}}).dump();

  kill_repeatedly(index, [&](FwEngine* child) { call(fw_apply_events(child, events.c_str())); });

  FwEngine* e = index.open();
  json counts = call(fw_apply_events(e, events.c_str()));
  EXPECT_EQ(counts["cancelled"], false) << counts;
  int64_t on_disk = 0;
  for (auto it = std::filesystem::recursive_directory_iterator(index.root);
       it != std::filesystem::recursive_directory_iterator(); ++it) {
    ++on_disk;
  }
  EXPECT_EQ(index.count("SELECT count(*) FROM files"), on_disk + 1);
  const std::string gone = index.root + "/group1";
  EXPECT_EQ(index.count("SELECT count(*) FROM dirs WHERE path = '" + gone + "' OR path LIKE '" + gone + "/%'"), 0);
  EXPECT_EQ(index_problems(index.db_path), "");
  fw_engine_close(e);
}

TEST(CrashSafety, KilledContentBatch) {
  Index index;
  index.scanned(120, 25);
  auto index_all = [](FwEngine* engine) {
    for (int round = 0; round < 1000; ++round) {
      json reply = call(fw_index_content(engine, 50, 60000));
      if (!reply.contains("remaining") || reply["remaining"] == 0) return reply;
    }
    return json();
  };

  kill_repeatedly(index, [&](FwEngine* child) { index_all(child); });

  FwEngine* e = index.open();
  json last = index_all(e);
  EXPECT_EQ(last["remaining"], 0) << last;
  const int64_t documents = 120 * 25;
  EXPECT_EQ(index.count("SELECT count(*) FROM files WHERE content_state = 1"), documents);
  EXPECT_EQ(index.count("SELECT count(*) FROM texts"), documents);
  EXPECT_EQ(index_problems(index.db_path), "");
  // The stored texts are searchable after all.
  json hits = call(fw_search_content(e, "quarterly", 5, 0));
  EXPECT_EQ(hits["results"].size(), 5u) << hits;
  fw_engine_close(e);
}

}  // namespace
}  // namespace ferrow::testing
