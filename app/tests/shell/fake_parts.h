// Fakes of everything the application delegate creates and uses. Each one
// writes what is done to it into one shared log, so a test reads the order
// of a launch or an end across all of them; parts that hold the Core hold it
// as the real ones do, so the engine closes only when the last of them goes.
#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/app_parts.h"
#include "app/shell/app_updater.h"
#include "app/tests/support/fake_engine_api.h"
#include "app/tests/support/fake_key_grabber.h"
#include "app/tests/support/fake_tray.h"
#include "app/tests/support/fake_update_controller.h"

namespace ferrow::app::testing {

using Log = std::vector<std::string>;

// Stands in for the indexer and holds a share of the Core. Its shutdown reaches the engine through
// that share, so the cancel appears among the engine's calls while the log gets the part's own
// line.
class FakeIndexer final : public IndexerPart {
 public:
  FakeIndexer(Log& log, Executor& main, std::shared_ptr<Core> core)
      : log_(log), main_(main), core_(std::move(core)) {}
  // Written before core_ is released, because members are destroyed after the destructor's body.
  // The line is therefore in the log before the engine can close on account of this part.
  ~FakeIndexer() override { log_.push_back("indexer gone"); }

  void start() override {
    log_.push_back("indexer.start");
    ++starts;
  }
  bool shutdown() override {
    log_.push_back("indexer.shutdown");
    core_->api().fw_cancel_indexing(core_->engine());
    // The answer is whatever the test put in stops; nothing is waited for.
    return stops;
  }
  void settingsChanged(SettingsSnapshot snapshot) override { snapshots.push_back(std::move(snapshot)); }
  // Published on the main executor, as the real one does.
  void setPaused(bool paused) override {
    // Until the main executor runs, isPausedByUser() still gives the old state. The task holds a
    // bare this, so the indexer must still exist when it runs.
    main_.post([this, paused] { paused_ = paused; });
  }
  bool isPausedByUser() const override { return paused_; }
  // The completion is dropped for both wipe and rebuild, so code waiting for it sees an operation
  // that never ends.
  void wipe(Completion) override { log_.push_back("indexer.wipe"); }
  void rebuild(Completion) override { log_.push_back("indexer.rebuild"); }
  // The pause state changes without the menu being told.
  void publishPaused(bool paused) { paused_ = paused; }

  int starts = 0;
  bool stops = true;  // what shutdown() answers
  // Every snapshot handed over, in order of arrival, so a test can check how many there were as
  // well as their content.
  std::vector<SettingsSnapshot> snapshots;

 private:
  Log& log_;
  Executor& main_;
  std::shared_ptr<Core> core_;
  bool paused_ = false;
};

// Workers that hold the Core; `done` says whether they finish in time.
template <class Base>
class FakeWorkers : public Base {
 public:
  // The name is the prefix of this part's log lines, as in "search.wait" and "search gone".
  FakeWorkers(Log& log, std::string name, std::shared_ptr<Core> core)
      : log_(log), name_(std::move(name)), core_(std::move(core)) {}
  ~FakeWorkers() override { log_.push_back(name_ + " gone"); }
  // Ignores the time limit and answers at once, so a test of workers that are too slow takes no
  // real time.
  bool waitForWorkers(Nanos) override {
    log_.push_back(name_ + ".wait");
    return done;
  }
  bool done = true;

 protected:
  Log& log_;
  std::string name_;
  std::shared_ptr<Core> core_;
};

using FakeSearch = FakeWorkers<SearchPart>;

// Takes over the base's constructor, so the name comes from whoever creates it. It must be
// "diagnostics" for the wait and gone lines to match the one show() writes.
class FakeDiagnostics final : public FakeWorkers<DiagnosticsPart> {
 public:
  using FakeWorkers::FakeWorkers;
  void show() override { log_.push_back("diagnostics.show"); }
};

class FakeLauncher final : public LauncherPart {
 public:
  explicit FakeLauncher(Log& log) : log_(log) {}
  // The time goes into the log line, so a test can tell which key press or click led to the show.
  // Showing sets both flags together; a test sets them apart to get a launcher that is visible but
  // not active.
  void show(uint32_t x_time) override {
    log_.push_back("launcher.show " + std::to_string(x_time));
    visible = active = true;
  }
  // The two ways of hiding differ only in the log line; both flags are cleared either way.
  void hide(bool deactivate) override {
    log_.push_back(deactivate ? "launcher.hide deactivate" : "launcher.hide");
    visible = active = false;
  }
  bool isVisible() const override { return visible; }
  bool isActive() const override { return active; }

  bool visible = false;
  bool active = false;

 private:
  Log& log_;
};

class FakeVolumes final : public VolumesPart {
 public:
  explicit FakeVolumes(Log& log) : log_(log) {}
  void start() override { log_.push_back("volumes.start"); }

 private:
  Log& log_;
};

class FakeSettingsWindow final : public SettingsWindowPart {
 public:
  explicit FakeSettingsWindow(Log& log) : log_(log) {}
  void show(IndexerPart&, std::optional<QString> tab) override {
    // A call without a tab is logged as "settings.show -", which sets it apart from one that names
    // a tab.
    log_.push_back("settings.show " + tab.value_or("-").toStdString());
  }

 private:
  Log& log_;
};

class FakeHelpWindow final : public HelpWindowPart {
 public:
  explicit FakeHelpWindow(Log& log) : log_(log) {}
  void show() override { log_.push_back("help.show"); }

 private:
  Log& log_;
};

class FakeOnboarding final : public OnboardingPart {
 public:
  explicit FakeOnboarding(Log& log) : log_(log) {}
  // Keeps the callback for finish() and returns at once, so the launch goes on with onboarding
  // still open.
  void show(std::function<void()> finish) override {
    log_.push_back("onboarding.show");
    on_finish_ = std::move(finish);
  }
  bool finished() const override { return finished_; }
  // Neither marks onboarding as finished nor runs the callback; that is left to finish().
  void shutDown() override { log_.push_back("onboarding.shutDown"); }

  // The user finished it (its button, or closing the window).
  void finish() {
    // Set before the callback runs, so code called from it already sees finished() as true.
    finished_ = true;
    // The member is emptied before the call, so a second finish() runs nothing, and a callback
    // that calls show() again can store a new one without it being overwritten.
    if (auto f = std::exchange(on_finish_, nullptr)) f();
  }

 private:
  Log& log_;
  bool finished_ = false;
  std::function<void()> on_finish_;
};

// A grabber that also writes its grabs, releases and losses into the log.
class LoggedGrabber final : public KeyGrabber {
 public:
  // Both are held by reference and must outlive the grabber. The test keeps inner to press keys
  // on, while the code under test sees only this wrapper.
  LoggedGrabber(Log& log, FakeKeyGrabber& inner) : log_(log), inner_(inner) {}
  bool grab(KeyChord chord, OnPress on_press, OnLost on_lost) override {
    return logged([&] { return inner_.grab(chord, std::move(on_press), std::move(on_lost)); });
  }
  void release(KeyChord chord) override {
    // logged() needs a bool back, and the comma expression supplies one for a call that returns
    // nothing.
    logged([&] { return (inner_.release(chord), true); });
  }
  // Not wrapped, so whatever the inner grabber records during a suspend stays out of the shared
  // log.
  void suspend() override { inner_.suspend(); }
  void resume() override {
    logged([&] { return (inner_.resume(), true); });
  }
  bool globalKeys() const override { return inner_.globalKeys(); }

 private:
  template <class F>
  bool logged(F call) {
    // Only what the call itself adds is copied. With 3 entries before and 5 after, entries 3 and 4
    // go into the log, so nothing is written twice.
    const size_t before = inner_.calls.size();
    const bool result = call();
    log_.insert(log_.end(), inner_.calls.begin() + static_cast<std::ptrdiff_t>(before), inner_.calls.end());
    return result;
  }

  Log& log_;
  FakeKeyGrabber& inner_;
};

// Which parts this "build" has, and what it records of the rest.
class FakeParts final : public AppParts {
 public:
  // All three are used by the parts made here as well, so they must outlive this object and those
  // parts.
  FakeParts(Log& log, FakeEngineApi& api, Executor& main) : log_(log), api_(api), main_(main) {}

  // The parts a build may lack.
  bool hasWindows = true;  // settings, onboarding, help, diagnostics, feedback
  bool hasVolumes = true;
  bool trayPresent = true;
  bool trayKnown = true;  // whether the tray's presence is known at launch
  // Read when updater() first builds the updater, so it must be set before that; a later change
  // has no effect.
  bool withUpdateController = false;

  // What was made (owned by the delegate).
  FakeIndexer* indexer = nullptr;
  FakeSearch* search = nullptr;
  FakeLauncher* launcher = nullptr;
  FakeDiagnostics* diagnostics = nullptr;
  FakeOnboarding* onboarding = nullptr;
  FakeTray* tray = nullptr;
  FakeUpdateController* updateController = nullptr;
  std::function<void()> powerOffNotice;
  std::vector<QUrl> openedUrls;

  std::unique_ptr<SettingsWindowPart> makeSettingsWindow(KeyGrabber&, Commands&, const Published<Reach>&) override {
    // A build without windows gets null here, as it does for onboarding, help, diagnostics and
    // feedback, and the caller has to cope with each of them missing.
    if (!hasWindows) return nullptr;
    return std::make_unique<FakeSettingsWindow>(log_);
  }
  std::unique_ptr<OnboardingPart> makeOnboarding(Commands&, const Published<Reach>&) override {
    if (!hasWindows) return nullptr;
    auto made = std::make_unique<FakeOnboarding>(log_);
    // Noted before ownership passes to the caller. None of these pointers is cleared when its part
    // is destroyed, so a test may follow one only while the delegate still holds the part.
    onboarding = made.get();
    return made;
  }
  std::unique_ptr<HelpWindowPart> makeHelpWindow(Commands&, const Published<Reach>&) override {
    if (!hasWindows) return nullptr;
    return std::make_unique<FakeHelpWindow>(log_);
  }

  std::shared_ptr<Core> openCore(const std::string& db_path) override {
    // Logged before the attempt, so the line is there even when no Core comes back.
    log_.push_back("openCore");
    return Core::open(db_path, api_);
  }
  CoreResult<void> probeIndex(const std::string& db_path) override {
    log_.push_back("probeIndex");
    return Core::probe(db_path, api_);
  }
  CoreResult<std::string> setIndexAside(const std::string& db_path) override {
    log_.push_back("setIndexAside");
    return Core::setAside(db_path, api_);
  }
  std::unique_ptr<IndexerPart> makeIndexer(std::shared_ptr<Core> core, SettingsSnapshot) override {
    log_.push_back("indexer");
    auto made = std::make_unique<FakeIndexer>(log_, main_, std::move(core));
    indexer = made.get();
    return made;
  }
  std::unique_ptr<SearchPart> makeSearch(std::shared_ptr<Core> core) override {
    log_.push_back("search");
    auto made = std::make_unique<FakeSearch>(log_, "search", std::move(core));
    search = made.get();
    return made;
  }
  std::unique_ptr<LauncherPart> makeLauncher(SearchPart*, IndexerPart*, Commands&) override {
    log_.push_back("launcher");
    auto made = std::make_unique<FakeLauncher>(log_);
    launcher = made.get();
    return made;
  }
  std::unique_ptr<DiagnosticsPart> makeDiagnostics(std::shared_ptr<Core> core, IndexerPart*, Commands&) override {
    // Checked before logging, so a build without diagnostics leaves no line in the log.
    if (!hasWindows) return nullptr;
    log_.push_back("diagnostics");
    auto made = std::make_unique<FakeDiagnostics>(log_, "diagnostics", std::move(core));
    diagnostics = made.get();
    return made;
  }
  Subscription watchPowerOff(std::function<void()> notice) override {
    log_.push_back("powerOff");
    powerOffNotice = std::move(notice);
    // The subscription carries the step that empties powerOffNotice, so a test can see whether the
    // watch is still on. That step uses this object, which therefore has to outlive the
    // subscription.
    return Subscription([this] { powerOffNotice = nullptr; });
  }
  std::unique_ptr<Tray> makeTray() override {
    log_.push_back("tray");
    auto made = std::make_unique<FakeTray>();
    // Filled in before the tray is handed over, so the delegate's first look at it already gets
    // the test's values.
    made->present = trayPresent;
    made->known = trayKnown;
    tray = made.get();
    return made;
  }
  void prefetchDesktopIndexer() override { log_.push_back("prefetch"); }
  AppUpdater& updater() override {
    // Written on every call, while the updater is built on the first one only, so several lines
    // can stand for the same object.
    log_.push_back("updater");
    if (!updater_) {
      // updateController stays null until the updater calls this factory, so it also shows whether
      // a controller was made at all.
      updater_ = std::make_unique<AppUpdater>(AppUpdater::Setup{
          .publicKey = withUpdateController ? "key" : "",
          .underTestRun = false,
          .factory = [this] {
            auto made = std::make_unique<FakeUpdateController>();
            updateController = made.get();
            return made;
          }});
    }
    return *updater_;
  }
  std::unique_ptr<VolumesPart> makeVolumes(IndexerPart&) override {
    if (!hasVolumes) return nullptr;
    log_.push_back("volumes");
    return std::make_unique<FakeVolumes>(log_);
  }
  std::function<void()> feedback() override {
    if (!hasWindows) return nullptr;
    // Asking for the action logs nothing; the line appears when the returned function is called.
    return [this] { log_.push_back("feedback"); };
  }
  void openUrl(const QUrl& url) override { openedUrls.push_back(url); }

 private:
  Log& log_;
  FakeEngineApi& api_;
  Executor& main_;
  std::unique_ptr<AppUpdater> updater_;
};

// Keeps its own records and does not write to the shared log, so its calls can be counted but not
// ordered against those of the parts.
class FakeProcess final : public AppProcess {
 public:
  bool underTestHarness() const override { return harness; }
  void alert(const QString& message, const QString& informative) override {
    alerts.push_back(message + " | " + informative);
  }
  bool ask(const QString& message, const QString& informative, const QString& accept,
           const QString& reject) override {
    // Joined as "message | informative | accept / reject", so one comparison covers the wording
    // and both buttons.
    asked.push_back(message + " | " + informative + " | " + accept + " / " + reject);
    return answer;
  }
  // Only records the status and returns, so the test goes on and can see a second exit.
  void exit(int status) override { exits.push_back(status); }
  bool anyWindowVisible() const override { return windowsVisible; }
  void hideWindows() override {
    // Hiding also makes anyWindowVisible() false, while raising leaves it alone; a test that needs
    // visible windows sets the flag itself.
    ++hides;
    windowsVisible = false;
  }
  void raiseWindows() override { ++raises; }
  Subscription watchActivation(std::function<void()> activated) override {
    onActivated = std::move(activated);
    return Subscription([this] { onActivated = nullptr; });
  }

  bool harness = false;
  bool windowsVisible = false;
  std::vector<QString> alerts;
  std::vector<QString> asked;
  bool answer = true;  // what ask() answers: the default button
  std::vector<int> exits;
  int hides = 0;
  int raises = 0;
  std::function<void()> onActivated;  // a window of the application became the active one
};

}  // namespace ferrow::app::testing
