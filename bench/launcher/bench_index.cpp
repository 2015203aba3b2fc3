/*
 * Prepares an index over the tree, the documents and a private copy of them, then can keep content
 * indexing busy on a second thread while other work is timed. prepareIndex reuses or rebuilds the
 * database, configures it and finishes its contents before handing out the core. ContentLoop
 * shares that core and makes its folder look changed again and again, so batches never run out for
 * long. Its figures are plain members without a lock, so they may be read only after stop() has
 * joined the thread.
 */
#include "bench_index.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace ferrow::bench {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr uint32_t kLoopFiles = 50, kLoopBudgetMs = 200;
constexpr auto kLoopPause = std::chrono::milliseconds(50);
// Preparation is not measured: large batches.
constexpr uint32_t kPrepFiles = 5000, kPrepBudgetMs = 10'000;

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A malformed reply gives a discarded value instead of an exception; contains() is then false,
// which ends index_contents.
Json call(const app::Core& core, char* reply) { return Json::parse(core.takeReply(reply), nullptr, false); }

// Content batches until none remains or three in a row make no progress.
int64_t index_contents(const app::Core& core, uint32_t files, uint32_t budget_ms) {
  int64_t done = 0;
  for (int idle = 0; idle < 3;) {
    Json b = call(core, core.api().fw_index_content(core.engine(), files, budget_ms));
    if (!b.contains("remaining")) {
      std::fprintf(stderr, "content batch: %s\n", b.dump().c_str());
      break;
    }
    const int64_t n = b.value("indexed", int64_t{0}) + b.value("skipped", int64_t{0});
    done += n;
    if (b["remaining"] == 0) break;
    // Skipped files count as progress too. Batches of 5, 0, 0, 3, 0, 0, 0 end after the seventh
    // with 8 done, because the 3 resets the count.
    idle = n == 0 ? idle + 1 : 0;
  }
  return done;
}

}  // namespace

std::string newDocsFolder(const std::string& work) { return work + "/new-docs"; }

std::shared_ptr<app::Core> prepareIndex(const IndexOptions& o, Json& report) {
  fs::create_directories(o.work);
  const std::string db = o.work + "/index.sqlite", stamp_file = o.work + "/index.stamp";
  const bool reuse = fs::exists(db) && read_file(stamp_file) == o.stamp;
  if (!reuse) {
    // SQLite's side files go with the database, or an old write-ahead log could be taken for part
    // of the new one.
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(db + suffix);
    fs::remove(stamp_file);
  }
  const std::string new_docs = newDocsFolder(o.work);
  if (!fs::exists(new_docs)) fs::copy(o.docs, new_docs, fs::copy_options::recursive);

  auto core = app::Core::open(db);
  if (!core) {
    std::fprintf(stderr, "%s: cannot be opened\n", db.c_str());
    return nullptr;
  }
  const Json config = {{"roots", {o.tree, o.docs, new_docs}}, {"cpu_target_percent", 100}};
  if (auto r = core->configure(config.dump()); !r) {
    std::fprintf(stderr, "configure: %s\n", app::description(r.error()).c_str());
    return nullptr;
  }
  call(*core, core->api().fw_apps_refresh(core->engine(), "[]"));
  report = {{"reused", reuse}};
  if (!reuse) {
    const double start = now_ms();
    report["scan"] = call(*core, core->api().fw_scan_roots(core->engine()));
    report["scan_ms"] = now_ms() - start;
    // Written only after the scan returns, so a run interrupted during it scans again, yet before
    // the contents, which can be resumed.
    std::ofstream(stamp_file) << o.stamp;
  }
  // Also on a reused index: a run stopped while contents were indexed
  // carries on where it was.
  const double start = now_ms();
  // Braced lists are evaluated left to right, so the indexing has finished by the time contents_ms
  // is computed.
  report.update({{"content_files", index_contents(*core, kPrepFiles, kPrepBudgetMs)}, {"contents_ms", now_ms() - start}});
  return core;
}

ContentLoop::ContentLoop(std::shared_ptr<app::Core> core, std::string folder, std::function<void(int64_t)> progress)
    : core_(std::move(core)), folder_(std::move(folder)), progress_(std::move(progress)) {}

// Destroying a thread that is still joinable would end the process; after an earlier stop() this
// does nothing.
ContentLoop::~ContentLoop() { stop(); }

void ContentLoop::start() {
  // Set before the thread exists, or run() could see false and return at once. Call stop() before
  // starting again.
  running_ = true;
  thread_ = std::thread([this] { run(); });
}

void ContentLoop::stop() {
  running_ = false;
  if (thread_.joinable()) thread_.join();
}

void ContentLoop::run() {
  while (running_) {
    // A fresh time for each pass makes files that are already indexed differ from their last
    // recorded time.
    const auto now = fs::file_time_type::clock::now();
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(folder_, ec)) {
      if (entry.is_regular_file(ec)) fs::last_write_time(entry.path(), now, ec);
    }
    if (auto r = core_->applyEvents({{folder_, true}}); !r) {
      std::fprintf(stderr, "events: %s\n", app::description(r.error()).c_str());
      return;
    }
    while (running_) {
      const double t = now_ms();
      Json b = call(*core_, core_->api().fw_index_content(core_->engine(), kLoopFiles, kLoopBudgetMs));
      batches_.ms.push_back(now_ms() - t);
      const int64_t remaining = b.value("remaining", int64_t{0});
      files_ += b.value("indexed", int64_t{0}) + b.value("skipped", int64_t{0});
      // Called on the loop's own thread, so a callback that touches main-thread state has to post
      // there.
      progress_(remaining);
      // Leaves only the inner loop; the outer one touches the files again straight away, unless
      // stopped.
      if (remaining == 0) break;
      std::this_thread::sleep_for(kLoopPause);
    }
  }
}

Json ContentLoop::figures() const {
  Json j = batches_.json();
  j["files"] = files_;
  return j;
}

}  // namespace ferrow::bench
