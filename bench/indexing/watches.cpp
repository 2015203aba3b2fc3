// Watches for a tree of folders: the time to place them with a warm cache,
// the kernel's count and the memory they take; and the same tree past the
// kernel's watch limit, lowered in a user namespace of the benchmark's own.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <thread>

#include "harness.h"
#include "measures.h"
#include "process_probe.h"

namespace ferrow::bench {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// `folders` folders three levels deep (tops of ten middles of 99 leaves),
// written once and kept.
std::string folder_tree(const std::string& work, size_t folders) {
  const std::string root = work + "/folders-" + std::to_string(folders);
  // The marker is written after the last folder, so a tree cut short by an interrupted run has
  // none and is removed and made afresh.
  if (fs::exists(root + ".done")) return root;
  fs::remove_all(root);
  size_t made = 0;
  // A full top accounts for 1 + 10 + 990 = 1001 folders, and root itself is not counted. For 2500
  // folders, t0 and t1 take 2002; t2 then holds four full middles (400 with their leaves) and m4
  // with 96 leaves, which makes the remaining 498.
  for (size_t top = 0; made < folders; ++top) {
    fs::create_directories(root + "/t" + std::to_string(top));
    ++made;
    for (size_t mid = 0; mid < 10 && made < folders; ++mid) {
      const std::string m = root + "/t" + std::to_string(top) + "/m" + std::to_string(mid);
      fs::create_directory(m);
      ++made;
      for (size_t leaf = 0; leaf < 99 && made < folders; ++leaf, ++made) fs::create_directory(m + "/l" + std::to_string(leaf));
    }
  }
  std::ofstream(root + ".done") << folders;
  return root;
}

size_t count_folders(const std::string& root) {
  size_t n = 0;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    n += it->is_directory();
  }
  return n;
}

}  // namespace

void measure_watches(const BenchOptions& o) {
  const std::string root = folder_tree(o.work, o.folders);
  const size_t folders = count_folders(root);  // also warms the cache
  app::SerialQueue queue("bench-watch");
  std::promise<void> placed;
  app::FSEventsWatcher::Hooks hooks;
  hooks.placed = [&] { placed.set_value(); };
  app::StreamOptions options;
  options.roots = {root};
  options.executor = &queue;
  exclude::Config config;
  config.roots = {root};
  options.filter.rules = exclude::Rules(config);
  // Taken once the tree, the queue and the rules exist, so that their memory stays out of the
  // difference.
  const int64_t rss0 = rss_anon_bytes();
  const auto t0 = Clock::now();
  auto opened = app::FSEventsWatcher::open(options, [](std::vector<StreamEvent>) {}, app::EventIds::process(), hooks);
  // The time ends when the placed hook has fired, not when open returns. The hook may fire only
  // once, as a second set_value would throw.
  placed.get_future().wait();
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  const int64_t watches = inotify_watches();
  const int64_t rss1 = rss_anon_bytes();
  // Stopped on the executor the stream was given, and waited for, before the queue and the promise
  // that the hook refers to go out of scope. The figures above are read first, while the stream is
  // still open.
  queue.sync([&] { opened.stream->stop(); });
  report(nlohmann::json{{"measure", "watches"},
                        {"folders", folders},
                        {"place_s", seconds},
                        {"kernel_watches", watches},
                        {"rss_anon_delta_mb", static_cast<double>(rss1 - rss0) / 1e6},
                        {"target", "<= 2 s, <= 15 MB"}}
             .dump());
}

// Runs in two processes: the outer call starts this same binary again under unshare with
// --in-namespace, and that child measures and prints one JSON line, which the outer call passes
// on.
void measure_watch_limit(const BenchOptions& o, bool in_namespace) {
  if (!in_namespace) {
    // Resolved here because inside the shell or unshare the same link would name their own binary.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    // Mapping to root gives the child the right to write the limit of its new namespace. The
    // folder count is passed on so that both work on the same tree.
    const std::string command = "unshare --user --map-root-user '" + self + "' --measure watch-limit --in-namespace" +
                                " --work '" + o.work + "' --folders " + std::to_string(o.folders) +
                                " --watch-limit " + std::to_string(o.watchLimit);
    FILE* child = ::popen(command.c_str(), "r");
    std::string out;
    char line[4096];
    while (child && std::fgets(line, sizeof line, child)) out += line;
    // A failed popen, a refused unshare and the child's own exit(1) all end up as a non-zero
    // status, reported as skipped.
    const int status = child ? ::pclose(child) : -1;
    if (status != 0 || out.empty()) {
      report(nlohmann::json{{"measure", "watches_past_limit"},
                            {"skipped", "the system refuses a user namespace with its own watch limit"}}
                 .dump());
      return;
    }
    report(out.substr(0, out.find_last_not_of('\n') + 1));
    return;
  }
  // Must come before the indexer starts, since the watches it places are what should meet the
  // lowered limit.
  if (!(std::ofstream("/proc/sys/user/max_inotify_watches") << o.watchLimit)) std::exit(1);
  const std::string root = folder_tree(o.work, o.folders);
  const size_t folders = count_folders(root);
  BenchSettings settings{.roots = {root}, .cpuTarget = 100, .includeHidden = false};
  BenchIndexer b(o.work + "/limit", settings);
  b.indexer().start();
  const bool settled = b.settle(600s);
  b.drainMain();
  nlohmann::json j = {{"measure", "watches_past_limit"},
                      {"folders", folders},
                      {"limit", o.watchLimit},
                      {"settled", settled},
                      {"kernel_watches", inotify_watches()},
                      {"warning", b.indexer().watchWarning().toStdString()},
                      {"limit_reports", b.counts().limits.load()},
                      {"target", "warning set, no retry loop, idle after"}};
  // The count of limit reports is read before and after these ten seconds; equal numbers mean the
  // limit was not reported again while idle.
  const Quiet q = quiet_period(10);
  j["quiet_s"] = 10;
  j["quiet_cpu_ms"] = q.cpuMs;
  j["threads_switching"] = q.switching;
  b.drainMain();
  j["limit_reports_after_quiet"] = b.counts().limits.load();
  // Only the report: whatever else the process prints goes to standard error.
  std::printf("%s\n", j.dump().c_str());
}

}  // namespace ferrow::bench
