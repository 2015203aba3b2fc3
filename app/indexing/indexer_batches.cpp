// The Indexer's streams, change batches and catalogue refreshes.
#include <QDebug>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "app/indexing/event_fold.h"
#include "app/indexing/indexer_work.h"
#include "apps/catalog.h"
#include "exclude.h"
#include "util/unicode.h"

namespace ferrow::app {

namespace {

// Past this many owed paths, one full scan is cheaper and surer.
constexpr size_t kMaxOwedPaths = 10000;
constexpr auto kAppRefreshDelay = std::chrono::seconds(2);

std::string events_json(const std::vector<ChangedPath>& paths) {
  auto list = nlohmann::json::array();
  for (const auto& p : paths) list.push_back({{"path", unicode::lossy_utf8(p.path)}, {"recursive", p.recursive}});
  return list.dump();
}

// The rules the engine walks by, for the streams to leave out what it would
// not read. Built from the configuration sent, over the defaults.
std::optional<exclude::Rules> stream_rules(const std::string& config_json) {
  auto config = exclude::config_from_text(config_json);
  if (!config) return std::nullopt;
  return exclude::Rules(*config);
}

}  // namespace

void Indexer::Work::stopWatchers() {
  for (auto* watcher : {&indexWatcher, &appWatcher}) {
    if (*watcher) (*watcher)->stop();
    watcher->reset();
  }
}

void Indexer::Work::restartWatchers(bool replay) {
  stopWatchers();
  if (closed) return;
  std::weak_ptr<Work> weak = weak_from_this();
  auto on_limit = [weak](std::string text) {
    if (auto w = weak.lock(); w && !w->closed) w->limitReached(text);
  };

  // Roots that do not exist are watched for by the stream.
  StreamOptions roots;
  roots.roots = watchedRoots();
  if (replay) {
    if (auto stored = core->metaGet("fsevents_last_id")) roots.since = parse_event_id(*stored);
  }
  roots.waitForWatches = !replay;
  roots.giveUp = &closed;
  roots.executor = p.queue;
  roots.filter.rules = stream_rules(configJSON());
  roots.filter.supportDir = opt.supportDir;
  roots.latency = opt.latency;
  roots.onLimit = on_limit;
  if (!roots.roots.empty()) {
    auto opened = p.streams->open(std::move(roots), [weak](std::vector<StreamEvent> events) {
      if (auto w = weak.lock(); w && !w->closed) w->handle(events);
    });
    indexWatcher = std::move(opened.stream);
    if (opened.limit) limitReached(*opened.limit);
  }

  // So are application folders that do not exist yet. Their few watches are
  // waited for, so that "from now" means from here.
  StreamOptions apps;
  apps.roots = opt.appRoots;
  apps.waitForWatches = true;
  apps.giveUp = &closed;
  apps.executor = p.queue;
  apps.filter.supportDir = opt.supportDir;
  apps.filter.maxDepth = static_cast<int>(apps::kWalkDepth);
  apps.latency = opt.latency;
  apps.onLimit = on_limit;
  if (!apps.roots.empty()) {
    auto opened = p.streams->open(std::move(apps), [weak](std::vector<StreamEvent>) {
      if (auto w = weak.lock(); w && !w->closed) w->scheduleAppRefresh();
    });
    appWatcher = std::move(opened.stream);
    if (opened.limit) limitReached(*opened.limit);
  }
}

void Indexer::Work::handle(const std::vector<StreamEvent>& events) {
  FoldedBatch batch = fold_events(events, opt.supportDir);
  if (batch.rescan) {
    watchThenScan();
  } else {
    sendPaths(std::move(batch.paths));
  }
  if (batch.maxId != 0) metaSet("fsevents_last_id", std::to_string(batch.maxId));
  scheduleLoop(Nanos::zero());
}

// Sends what is owed first, then `paths`; what the engine refuses or fails
// on stays owed, and a failure is tried again on the back-off. While storage
// trouble holds, the paths only join the owed ones.
void Indexer::Work::sendPaths(std::vector<ChangedPath> paths) {
  std::vector<ChangedPath> batch = merge_paths(std::exchange(owedPaths, {}), paths);
  if (batch.empty() || closed) return;
  if (holding()) return owe(std::move(batch));
  const Outcome outcome =
      classify_reply(core->takeReply(core->api().fw_apply_events(core->engine(), events_json(batch).c_str())));
  if (outcome.answer == Answer::kDone) return succeeded();
  owe(std::move(batch));
  if (outcome.failure) failedOn(*outcome.failure);
}

void Indexer::Work::owe(std::vector<ChangedPath> batch) {
  if (batch.size() > kMaxOwedPaths) {
    scanOwed = true;
  } else {
    owedPaths = std::move(batch);
  }
}

void Indexer::Work::payOwed() {
  if (scanOwed) {
    if (runScan() == Answer::kDone) lastRules = settings.rules();
  } else {
    sendPaths({});
  }
}

void Indexer::Work::scheduleAppRefresh() {
  if (appRefreshPending) return;
  appRefreshPending = true;
  postAfter(kAppRefreshDelay, [](Work& w) {
    w.appRefreshPending = false;
    w.refreshCatalogue();
  });
}

void Indexer::Work::refreshCatalogue() {
  if (!core->appsRefresh("[]")) return;  // the old catalogue stands
  onMain([](Shown& s) { s.catalogueRefreshes.set(s.catalogueRefreshes.get() + 1); });
}

void Indexer::Work::limitReached(const std::string& limit) {
  const QString text = localized("Some folders are not watched for changes: the system limit %1 is reached.")
                           .arg(QString::fromStdString(limit));
  onMain([text](Shown& s) {
    if (s.watchWarning.set(text)) qWarning().noquote() << text;
  });
}

}  // namespace ferrow::app
