#include "app/indexing/indexer.h"

#include <algorithm>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "app/indexing/event_fold.h"
#include "app/indexing/fsevents_watcher.h"
#include "app/indexing/indexer_work.h"
#include "app/platform/qt_executors.h"
#include "app/platform/serial_queue.h"
#include "apps/catalog.h"
#include "exclude.h"
#include "util/unicode.h"

namespace ferrow::app {

namespace {

constexpr const char* kLastId = "fsevents_last_id";
constexpr const char* kLastScan = "last_scan_complete";

bool is_true(const JSONValue::Object& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->second.value() == JSONValue::Value(true);
}

// What the Indexer runs on in the application.
struct SystemPlatform {
  SerialQueue queue{"ferrow-indexer", {.nice = 10, .lowest_io = true}};
  SerialQueue contentWorker{"ferrow-content", {.nice = 10, .lowest_io = true}};
  MainThreadExecutor main;
  FSEventsWatcherFactory streams;
  SysfsThermalSource thermal;
  SysfsPowerSource power;
  XScreenSaverIdle idle;
};

// Where a mount at `point` shows in `root`, named as the root names it:
// inside the root, the mount point; over the root or a folder above it, the
// root. A root that is a link (or lies below one) is reached through the
// folder it names, by which the system's mount table names mount points.
std::optional<std::string> mount_in_root(const std::string& point, const std::string& root) {
  if (exclude::is_under(point, root)) return point;
  if (exclude::is_under(root, point)) return root;
  std::error_code ec;
  const std::string named = std::filesystem::canonical(root, ec).string();
  if (ec || named == root) return std::nullopt;
  if (exclude::is_under(point, named)) return named == "/" ? root + point : root + point.substr(named.size());
  if (exclude::is_under(named, point)) return root;
  return std::nullopt;
}

}  // namespace

Indexer::Work::Outcome classify_reply(const std::string& reply) {
  using Answer = Indexer::Work::Answer;
  auto value = Core::decode<JSONValue>(reply);
  if (!value) return {Answer::kFailed, std::move(value.error())};
  if (const auto* object = std::get_if<JSONValue::Object>(&value->value())) {
    if (is_true(*object, "paused") || is_true(*object, "cancelled")) return {Answer::kRefused, std::nullopt};
  }
  return {Answer::kDone, std::nullopt};
}

// ---- the facade, on the main thread ------------------------------------------

Indexer::Indexer(std::shared_ptr<Core> core, SettingsSnapshot settings, Platform platform, Options options)
    : shown_(std::make_shared<Shown>()),
      work_(std::make_shared<Work>(std::move(core), std::move(settings), std::move(platform), std::move(options),
                                   shown_)) {}

std::unique_ptr<Indexer> Indexer::createForSystem(std::shared_ptr<Core> core, SettingsSnapshot settings) {
  auto system = std::make_shared<SystemPlatform>();
  Platform p;
  p.queue = &system->queue;
  p.stopQueue = [queue = &system->queue](Nanos timeout) { return queue->shutdown(timeout); };
  p.contentWorker = &system->contentWorker;
  p.stopContentWorker = [worker = &system->contentWorker](Nanos timeout) { return worker->shutdown(timeout); };
  p.main = &system->main;
  p.streams = &system->streams;
  p.thermal = &system->thermal;
  p.power = &system->power;
  p.idle = &system->idle;
  p.ids = &EventIds::process();
  p.wallClock = [] { return std::chrono::system_clock::now(); };
  Options options;
  options.supportDir = Core::defaultSupportFolder();
  for (const auto& folder : apps::default_folders()) options.appRoots.push_back(exclude::expand(folder));
  auto indexer = std::make_unique<Indexer>(std::move(core), std::move(settings), p, std::move(options));
  indexer->work_->owned = std::move(system);
  return indexer;
}

Indexer::~Indexer() { shutdown(); }

void Indexer::start() {
  shown_->hasStarted.set(true);
  work_->post([](Work& w) { w.start(); });
}

bool Indexer::shutdown() {
  if (stopped_) return *stopped_;
  Work& w = *work_;
  // First the flag, so that no queued scan or batch starts.
  w.closed = true;
  w.core->api().fw_cancel_indexing(w.core->engine());
  w.p.queue->post([work = work_] {
    work->stopWatchers();
    work->loopTask.cancel();
    work->retryTask.cancel();
  });
  const SteadyTime deadline = w.p.queue->now() + w.opt.shutdownTimeout;
  const bool queueStopped = w.p.stopQueue(w.opt.shutdownTimeout);
  const bool workerStopped = w.p.stopContentWorker(std::max(Nanos::zero(), deadline - w.p.queue->now()));
  stopped_ = queueStopped && workerStopped;
  return *stopped_;
}

void Indexer::settingsChanged(SettingsSnapshot snapshot) {
  work_->post([snapshot = std::move(snapshot)](Work& w) mutable { w.settingsChanged(std::move(snapshot)); });
}

void Indexer::setPaused(bool paused) {
  work_->onMain([paused](Shown& s) { s.isPausedByUser.set(paused); });
  work_->post([paused](Work& w) { w.setPaused(paused); });
}

void Indexer::wipe(Completion completion) {
  work_->post([completion = std::move(completion)](Work& w) {
    auto wiped = w.wipe();
    w.p.main->post([completion, wiped] { completion(wiped); });
  });
}

void Indexer::rebuild(Completion completion) {
  std::weak_ptr<Work> weak = work_;
  wipe([weak, completion = std::move(completion)](CoreResult<WipeResult> wiped) {
    if (auto w = weak.lock(); w && wiped) w->post([](Work& work) { work.rebuild(); });
    completion(std::move(wiped));
  });
}

void Indexer::volumeChanged(std::string path, bool online, bool include) {
  work_->post([path = std::move(path), online, include](Work& w) { w.volumeChanged(path, online, include); });
}

void Indexer::mountsChanged(std::vector<std::string> points) {
  work_->post([points = std::move(points)](Work& w) { w.mountsChanged(points); });
}

void Indexer::noteIndexFault(IndexFault fault) {
  if (fault != IndexFault::kDamaged) return;
  // The wipes this thread has been told of: a report read before the news of
  // a wipe came from the file that wipe moved aside.
  work_->post([seen = shown_->wipes](Work& w) {
    if (seen == w.loopEpoch) w.becomeDamaged();
  });
}

bool Indexer::hasStarted() const { return shown_->hasStarted.get(); }
QString Indexer::statusText() const { return shown_->statusText.get(); }
int64_t Indexer::pendingContent() const { return shown_->pendingContent.get(); }
bool Indexer::isPausedByUser() const { return shown_->isPausedByUser.get(); }
QString Indexer::watchWarning() const { return shown_->watchWarning.get(); }
std::optional<IndexFault> Indexer::indexFault() const { return shown_->indexFault.get(); }
QString Indexer::scanFailure() const { return shown_->scanFailure.get(); }

Subscription Indexer::observeHasStarted(Published<bool>::Observer observer) {
  return shown_->hasStarted.observe(std::move(observer));
}
Subscription Indexer::observeStatusText(Published<QString>::Observer observer) {
  return shown_->statusText.observe(std::move(observer));
}
Subscription Indexer::observePendingContent(Published<int64_t>::Observer observer) {
  return shown_->pendingContent.observe(std::move(observer));
}
Subscription Indexer::observeIsPausedByUser(Published<bool>::Observer observer) {
  return shown_->isPausedByUser.observe(std::move(observer));
}
Subscription Indexer::observeWatchWarning(Published<QString>::Observer observer) {
  return shown_->watchWarning.observe(std::move(observer));
}
Subscription Indexer::observeIndexFault(Published<std::optional<IndexFault>>::Observer observer) {
  return shown_->indexFault.observe(std::move(observer));
}
Subscription Indexer::observeScanFailure(Published<QString>::Observer observer) {
  return shown_->scanFailure.observe(std::move(observer));
}
Subscription Indexer::observeCatalogue(std::function<void()> changed) {
  return shown_->catalogueRefreshes.observe([changed = std::move(changed)](const uint64_t&) { changed(); });
}

// ---- the queue side ------------------------------------------------------------

Indexer::Work::Work(std::shared_ptr<Core> core_, SettingsSnapshot settings_, Platform platform, Options options,
                    std::weak_ptr<Shown> shown_)
    : core(std::move(core_)),
      p(std::move(platform)),
      opt(std::move(options)),
      shown(std::move(shown_)),
      settings(std::move(settings_)),
      lastRules(settings.rules()) {}

void Indexer::Work::post(std::function<void(Work&)> fn) {
  p.queue->post([self = shared_from_this(), fn = std::move(fn)] {
    if (!self->closed) fn(*self);
  });
}

DelayedTask Indexer::Work::postAfter(Nanos delay, std::function<void(Work&)> fn) {
  return p.queue->postAfter(delay, [self = shared_from_this(), fn = std::move(fn)] {
    if (!self->closed) fn(*self);
  });
}

void Indexer::Work::onMain(std::function<void(Shown&)> fn) {
  p.main->post([weak = shown, fn = std::move(fn)] {
    if (auto s = weak.lock()) fn(*s);
  });
}

// Storage trouble is what the status says while it lasts; the status of the
// moment comes back with its end.
void Indexer::Work::publishStatus(QString text) {
  baseStatus = std::move(text);
  if (shownFault) return;
  onMain([text = baseStatus](Shown& s) { s.statusText.set(text); });
}

void Indexer::Work::publishPending(int64_t count) {
  onMain([count](Shown& s) { s.pendingContent.set(count); });
}

void Indexer::Work::metaSet(const std::string& key, const std::string& value) {
  // The answer is not read; a failure is not retried.
  core->takeReply(core->api().fw_meta_set(core->engine(), key.c_str(), value.c_str()));
}

std::vector<std::string> Indexer::Work::effectiveRoots() const {
  std::vector<std::string> roots;
  for (const auto* list : {&settings.roots, &volumeRoots}) {
    for (const auto& r : *list) {
      if (std::ranges::find(roots, r) == roots.end()) roots.push_back(r);
    }
  }
  return roots;
}

std::vector<std::string> Indexer::Work::watchedRoots() const {
  std::vector<std::string> roots;
  for (const auto& r : effectiveRoots()) {
    // An unmounted volume leaves an empty folder behind: not the volume.
    if (std::ranges::find(offlineVolumes, r) != offlineVolumes.end()) continue;
    std::string path = exclude::trim_trailing_slashes(exclude::expand(r));
    if (std::ranges::find(roots, path) == roots.end()) roots.push_back(std::move(path));
  }
  return roots;
}

void Indexer::Work::configure() { (void)core->configure(configJSON()); }

std::string Indexer::Work::configJSON() const {
  const std::vector<std::string> roots = effectiveRoots();
  std::string json = settings.configJSON(roots);
  std::vector<std::string> excluded;
  for (const auto& point : leftOutVolumes) {
    // A drive the user made a root is indexed whatever its verdict; a root
    // inside a left-out drive lifts the exclusion for itself.
    const bool a_root = std::ranges::any_of(
        roots, [&](const std::string& r) { return exclude::trim_trailing_slashes(exclude::expand(r)) == point; });
    if (a_root) continue;
    excluded.push_back(point);
    // Rules name paths as stored: below a root that is a link, under the
    // root's own path.
    for (const auto& r : roots) {
      const std::string root = exclude::trim_trailing_slashes(exclude::expand(r));
      auto at = mount_in_root(point, root);
      if (at && *at != root && *at != point && std::ranges::find(excluded, *at) == excluded.end()) {
        excluded.push_back(*at);
      }
    }
  }
  if (excluded.empty()) return json;
  auto config = nlohmann::json::parse(json);
  for (auto& point : excluded) config["exclude_paths"].push_back(unicode::lossy_utf8(point));
  return config.dump();
}

bool Indexer::Work::noteLeftOut(const std::string& path, bool online, bool include) {
  const std::string point = exclude::trim_trailing_slashes(path);
  const bool was = std::erase(leftOutVolumes, point) > 0;
  if (online && !include) leftOutVolumes.push_back(point);
  return was != (online && !include);
}

bool Indexer::Work::leftOut(const std::string& point) const {
  return std::ranges::find(leftOutVolumes, exclude::trim_trailing_slashes(point)) != leftOutVolumes.end();
}

// A full scan. Recorded as complete only when it ran to the end; answered
// paused or cancelled, it stays owed until the user resumes; failed, it is
// tried again on the back-off, and Diagnostics says why it is incomplete.
// Held (storage trouble), it is owed without asking the engine.
Indexer::Work::Answer Indexer::Work::runScan() {
  if (closed) return Answer::kRefused;
  if (holding()) {
    scanOwed = true;
    return Answer::kRefused;
  }
  const Outcome outcome = classify_reply(core->takeReply(core->api().fw_scan_roots(core->engine())));
  scanOwed = outcome.answer != Answer::kDone;
  if (outcome.answer == Answer::kFailed) {
    publishScanFailure(QString::fromStdString(description(*outcome.failure)));
    failedOn(*outcome.failure);
  } else if (outcome.answer == Answer::kDone) {
    owedPaths.clear();  // the scan read them all
    metaSet(kLastScan, iso8601_utc(p.wallClock()));
    publishScanFailure(QString());
    succeeded();
  }
  return outcome.answer;
}

// The streams first, from now and with their watches in place, then the
// scan: a change is either read by the scan or reported after it, so the
// tree the scan has just read is not read again.
Indexer::Work::Answer Indexer::Work::watchThenScan() {
  restartWatchers(/*replay=*/false);
  return runScan();
}

void Indexer::Work::start() {
  started = true;
  configure();
  refreshCatalogue();
  if (!core->metaGet(kLastId)) metaSet(kLastId, std::to_string(p.ids->current()));
  if (!core->metaGet(kLastScan)) {
    publishStatus(localized("Scanning files…"));
    watchThenScan();
  } else {
    // Nothing watched while Ferrow was not running: the roots are read again.
    restartWatchers(/*replay=*/true);
  }
  scheduleLoop(Nanos::zero());
}

void Indexer::Work::settingsChanged(SettingsSnapshot snapshot) {
  if (snapshot == settings) return;
  settings = std::move(snapshot);
  configure();
  if (!started) return;
  if (settings.rules() != lastRules) {
    // A refused scan leaves the fingerprint behind: it is still owed.
    if (watchThenScan() != Answer::kRefused) lastRules = settings.rules();
  }
  scheduleLoop(Nanos::zero());
}

void Indexer::Work::setPaused(bool paused) {
  userPaused = paused;
  core->api().fw_set_paused(core->engine(), paused);
  if (paused) {
    core->api().fw_cancel_indexing(core->engine());
    publishStatus(localized("Indexing paused"));
    return;
  }
  tryOwedAgain(/*resuming=*/true);
}

CoreResult<WipeResult> Indexer::Work::wipe() {
  core->api().fw_cancel_indexing(core->engine());
  auto wiped = Core::decode<WipeResult>(core->takeReply(core->api().fw_wipe(core->engine())));
  if (wiped) afterWipe();
  return wiped;
}

// Until a rebuild, as before start(): an emptied index is not refilled by
// the streams or the content loop.
void Indexer::Work::afterWipe() {
  ++loopEpoch;  // a batch still out counted the index before the wipe
  clearTrouble();
  stopWatchers();
  loopTask.cancel();
  loopScheduled = false;
  stepWanted = false;
  started = false;
  scanOwed = false;
  owedPaths.clear();
  metaSet(kLastScan, "");
  publishPending(0);
  if (!userPaused) publishStatus(QString());
}

void Indexer::Work::rebuild() {
  started = true;
  metaSet(kLastId, std::to_string(p.ids->current()));
  publishStatus(localized("Scanning files…"));
  watchThenScan();
  scheduleLoop(Nanos::zero());
}

void Indexer::Work::volumeChanged(const std::string& path, bool online, bool include) {
  core->api().fw_set_volume_online(core->engine(), path.c_str(), online);
  const bool known = std::ranges::find(volumeRoots, path) != volumeRoots.end();
  const bool was_offline = std::erase(offlineVolumes, path) > 0;
  // Scans and batches walk past a drive left out from now on; no scan is
  // needed for it, since its files were never read.
  const bool reconfigure = noteLeftOut(path, online, include);
  if (!online && include) {
    // Unmounted: the root stays configured and its entries stay, hidden by
    // the engine until the volume is back.
    if (known) offlineVolumes.push_back(path);
    if (reconfigure) configure();
    return;
  }
  if (include && known && !was_offline) return;
  if (include && !known) volumeRoots.push_back(path);
  if (!include) {
    if (!known) {
      if (reconfigure) configure();
      return;
    }
    std::erase(volumeRoots, path);
  }
  if (!known || !include || reconfigure) configure();
  if (!started) return;
  watchThenScan();
  if (include) scheduleLoop(Nanos::zero());
}

void Indexer::Work::mountsChanged(const std::vector<std::string>& points) {
  if (!started) return;
  std::vector<std::string> changed;
  for (const auto& root : watchedRoots()) {
    for (const auto& point : points) {
      // An indexed volume is read and watched by its verdict.
      if (std::ranges::find(volumeRoots, point) != volumeRoots.end()) continue;
      auto at = mount_in_root(point, root);
      // Inside the root, a drive the verdicts leave out stays out.
      if (at && *at != root && leftOut(point)) continue;
      if (at && std::ranges::find(changed, *at) == changed.end()) changed.push_back(*at);
    }
  }
  for (const auto& path : changed) {
    if (indexWatcher) {
      indexWatcher->rewatch(path);
    } else {
      sendPaths({{path, true}});
    }
  }
}

}  // namespace ferrow::app
