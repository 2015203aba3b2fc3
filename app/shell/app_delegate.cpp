#include "app/shell/app_delegate.h"

#include "app/shell/app_updater.h"
#include "app/shell/localized.h"
#include "app/shell/parlo_promo.h"

namespace ferrow::app {

namespace {
constexpr uint32_t kLauncherKeyId = 1;
constexpr uint32_t kFinderKeyId = 2;
}  // namespace

AppDelegate::AppDelegate(Setup setup)
    : settings_(setup.settings),
      parts_(setup.parts),
      process_(setup.process),
      main_(setup.main),
      grabber_(std::move(setup.grabber)),
      activeWindow_(std::move(setup.activeWindow)),
      startedAtLogin_(setup.startedAtLogin),
      launcherKey_(kLauncherKeyId, *grabber_, main_),
      finderHotKey_(kFinderKeyId, *grabber_, main_),
      finderKey_(finderHotKey_, *activeWindow_,
                 {.enabled = [this] { return settings_.finderFind(); },
                  .show = [this](uint32_t x_time) { showLauncher(x_time); }}),
      settingsWindow_(parts_.makeSettingsWindow(*grabber_, commands_, reach_)),
      onboarding_(parts_.makeOnboarding(commands_, reach_)),
      helpWindow_(parts_.makeHelpWindow(commands_, reach_)) {
  refreshMenuTitles();
}

AppDelegate::~AppDelegate() {
  settingsDebounce_.cancel();
  if (launched_ && !ending_) {
    ending_ = true;
    shutDown();
  }
}

// --- Launch ------------------------------------------------------------------

void AppDelegate::launch() {
  if (launched_ || ending_) return;
  launched_ = true;
  if (process_.underTestHarness()) return;  // stands down: nothing is built
  if (!openIndex()) return;

  powerOff_ = parts_.watchPowerOff([weak = std::weak_ptr(self_)] {
    if (auto self = weak.lock()) (*self)->noteSessionEnding();
  });
  setUpStatusItem();
  parts_.prefetchDesktopIndexer();
  AppUpdater& updater = parts_.updater();
  updater.setOnWillRestart([weak = std::weak_ptr(self_)] {
    if (auto self = weak.lock()) (*self)->noteSessionEnding();
  });
  if (UpdateController* controller = updater.controller()) {
    commands_.set(Command::kCheckForUpdates, [controller] { controller->checkForUpdates(); });
  }
  registerLauncherKey();
  refreshMenuTitles();
  finderKey_.start();
  QObject::connect(&settings_, &AppSettings::hotKeyCodeChanged, &settingsContext_, [this] { shortcutWritten_ = true; });
  QObject::connect(&settings_, &AppSettings::hotKeyModifiersChanged, &settingsContext_,
                   [this] { shortcutWritten_ = true; });
  QObject::connect(&settings_, &AppSettings::settingsChanged, &settingsContext_, [this] { settingsDidChange(); });
  activation_ = process_.watchActivation([weak = std::weak_ptr(self_)] {
    if (auto self = weak.lock()) (*self)->userTurnedToFerrow();
  });
  if (indexer_) {
    volumes_ = parts_.makeVolumes(*indexer_);
    if (volumes_) volumes_->start();
  }
  startIndexingOrOnboarding();
  if (!onboardingShown_ && !startedAtLogin_) showWhenStartedByUser();
}

// Without a tray nothing else would show the user that Ferrow started.
void AppDelegate::showWhenStartedByUser() {
  if (!tray_) {
    showLauncherWithoutTray();
    return;
  }
  tray_->whenKnown([weak = std::weak_ptr(self_)] {
    if (auto self = weak.lock()) (*self)->showLauncherWithoutTray();
  });
}

void AppDelegate::showLauncherWithoutTray() {
  if (ending_ || !launcher_ || (tray_ && tray_->available())) return;
  launcher_->show(0);
}

bool AppDelegate::openIndex() {
  const std::string path = Core::defaultDBPath();
  std::shared_ptr<Core> core = parts_.openCore(path);
  if (!core) core = recoverIndex(path);
  if (!core) {
    terminate(1);  // no tray yet: the quit rules would end the process too
    return false;
  }
  createParts(std::move(core));
  return true;
}

// The index is derived data: a damaged file costs a rescan, never a stuck
// user, so it is moved aside (when the user agrees) and a new index made,
// which the indexer fills from scratch. A folder that cannot be written, or
// a full disk, a new file cannot help: the plain alert, with the reason.
std::shared_ptr<Core> AppDelegate::recoverIndex(const std::string& path) {
  const QString title = localized("Ferrow cannot open its index");
  const QString where = localized("The database at %1 could not be opened or created.").arg(QString::fromStdString(path));
  const auto withReason = [&](const CoreFailure& failure) {
    return where + QStringLiteral("\n\n") + QString::fromStdString(description(failure));
  };
  const CoreResult<void> probed = parts_.probeIndex(path);
  if (probed) {  // it opens now: whatever stood in the way has gone
    if (auto core = parts_.openCore(path)) return core;
    process_.alert(title, where);
    return nullptr;
  }
  if (indexFault(probed.error()) != IndexFault::kDamaged) {
    process_.alert(title, withReason(probed.error()));
    return nullptr;
  }
  const QString offer =
      where + QStringLiteral("\n\n") +
      localized("The index is damaged. Ferrow can move it aside and build a new one from your files, which are not "
                "touched.");
  if (!process_.ask(title, offer, localized("Rebuild Index"), localized("Quit"))) return nullptr;
  const CoreResult<std::string> moved = parts_.setIndexAside(path);
  if (!moved) {
    process_.alert(title, withReason(moved.error()));
    return nullptr;
  }
  auto core = parts_.openCore(path);
  if (!core) process_.alert(title, where);
  return core;
}

void AppDelegate::createParts(std::shared_ptr<Core> core) {
  core_ = std::move(core);
  indexer_ = parts_.makeIndexer(core_, settings_.snapshot());
  search_ = parts_.makeSearch(core_);
  launcher_ = parts_.makeLauncher(search_.get(), indexer_.get(), commands_);
  diagnostics_ = parts_.makeDiagnostics(core_, indexer_.get(), commands_);
}

void AppDelegate::setUpStatusItem() {
  statusMenu_ = std::make_unique<StatusMenu>(commands_, [this] {
    return StatusMenu::Titles{configuredHotKey().displayString(), hotKeyRegistered_,
                              indexer_ && indexer_->isPausedByUser()};
  });
  tray_ = parts_.makeTray();
  if (tray_) {
    statusMenu_->attach(*tray_);
    tray_->setOnChange([weak = std::weak_ptr(self_)] {
      if (auto self = weak.lock()) (*self)->refreshMenuTitles();
    });
  }
  setCommands();
  refreshMenuTitles();
}

// An entry is enabled exactly while its command has an action: the commands
// of parts this build does not have stay without one.
void AppDelegate::setCommands() {
  if (launcher_) commands_.set(Command::kOpenLauncher, [this] { showLauncher(0); });
  if (settingsWindow_ && indexer_) {
    commands_.set(Command::kOpenSettings, [this] { openSettings(std::nullopt); });
    commands_.set(Command::kReplaceDesktopSearch, [this] { openSettings(QStringLiteral("spotlight")); });
  }
  if (helpWindow_) {
    commands_.set(Command::kOpenHelp, [this] {
      bringForward();
      userTurnedToFerrow();
      helpWindow_->show();
    });
  }
  if (diagnostics_) {
    commands_.set(Command::kOpenDiagnostics, [this] {
      userTurnedToFerrow();
      diagnostics_->show();
    });
  }
  if (auto feedback = parts_.feedback()) commands_.set(Command::kSendFeedback, std::move(feedback));
  commands_.set(Command::kOpenParloPage, [this] { parts_.openUrl(ParloPromo::url()); });
  if (indexer_) commands_.set(Command::kTogglePause, [this] { togglePause(); });
  commands_.set(Command::kQuit, [this] { requestQuit(); });
  commands_.set(Command::kQuitCompletely, [this] {
    reallyQuitting_ = true;
    requestQuit();
  });
}

void AppDelegate::registerLauncherKey() {
  launcherKey_.setAction([this](uint32_t x_time) { toggleLauncher(x_time); });
  launcherKey_.setOnLost([this] { launcherKeyLost(); });
  registerConfiguredKey();
}

// Kept also when refused, so that an unrelated settings change does not
// ask the desktop again.
void AppDelegate::registerConfiguredKey() {
  const HotKeyConfig config = configuredHotKey();
  hotKeyRegistered_ = launcherKey_.registerKey(config);
  registeredHotKey_ = config;
}

// Another client took the chord while the grabber did not hold it: as a
// refused registration.
void AppDelegate::launcherKeyLost() {
  hotKeyRegistered_ = false;
  refreshMenuTitles();
}

void AppDelegate::userTurnedToFerrow() {
  if (!launched_ || ending_) return;
  if (!hotKeyRegistered_ && grabber_->globalKeys()) registerConfiguredKey();
  refreshMenuTitles();
}

void AppDelegate::showLauncher(uint32_t x_time) {
  if (!launcher_) return;
  userTurnedToFerrow();
  launcher_->show(x_time);
}

void AppDelegate::startIndexingOrOnboarding() {
  const bool done = settings_.store().boolean(defaults_key::kOnboardingDone).value_or(false);
  if (done || !onboarding_) {
    if (indexer_) indexer_->start();
    return;
  }
  onboardingShown_ = true;
  showOnboarding();
}

void AppDelegate::showOnboarding() {
  onboarding_->show([weak = std::weak_ptr(self_)] {
    if (auto self = weak.lock(); self && (*self)->indexer_) (*self)->indexer_->start();
  });
}

// --- Running -----------------------------------------------------------------

void AppDelegate::settingsDidChange() {
  // A shortcut chosen again is registered again: the user may have freed it
  // in the desktop's settings, which is what the settings ask them to do.
  const bool written = std::exchange(shortcutWritten_, false);
  if (written || registeredHotKey_ != configuredHotKey()) {
    registerConfiguredKey();
    refreshMenuTitles();
  }
  finderKey_.update();
  refreshMenuTitles();
  settingsDebounce_.cancel();
  settingsDebounce_ = main_.postAfter(kSettingsDebounce, [weak = std::weak_ptr(self_)] {
    auto self = weak.lock();
    if (!self || !(*self)->indexer_) return;
    (*self)->indexer_->settingsChanged((*self)->settings_.snapshot());
  });
}

void AppDelegate::toggleLauncher(uint32_t x_time) {
  if (!launcher_) return;
  if (launcher_->isVisible() && launcher_->isActive()) {
    launcher_->hide(true);
  } else {
    showLauncher(x_time);  // also brings a panel behind another window forward
  }
}

void AppDelegate::togglePause() {
  if (!indexer_) return;
  indexer_->setPaused(!indexer_->isPausedByUser());
  // Queued after the indexer's own publication, so the title shows the new state.
  main_.post([weak = std::weak_ptr(self_)] {
    if (auto self = weak.lock()) (*self)->refreshMenuTitles();
  });
}

void AppDelegate::openSettings(std::optional<QString> tab) {
  bringForward();
  userTurnedToFerrow();
  if (settingsWindow_ && indexer_) settingsWindow_->show(*indexer_, std::move(tab));
}

void AppDelegate::reopen() {
  if (ending_) return;
  bringForward();
  if (onboardingShown_ && !onboarding_->finished()) {
    // An onboarding hidden unfinished comes back, or indexing would never
    // start this run.
    userTurnedToFerrow();
    showOnboarding();
    return;
  }
  if (process_.anyWindowVisible()) {
    userTurnedToFerrow();
    process_.raiseWindows();
  } else {
    showLauncher(0);
  }
}

void AppDelegate::refreshMenuTitles() {
  if (statusMenu_) statusMenu_->refreshTitles();
  ShortcutState state = ShortcutState::kRegistered;
  if (!hotKeyRegistered_) state = grabber_->globalKeys() ? ShortcutState::kTaken : ShortcutState::kNoGlobalKeys;
  reach_.set({configuredHotKey().displayString(), state, tray_ && tray_->available()});
}

HotKeyConfig AppDelegate::configuredHotKey() const {
  return HotKeyConfig{settings_.hotKeyCode(), settings_.hotKeyModifiers()};
}

// --- Quitting ----------------------------------------------------------------

void AppDelegate::requestQuit(QuitReason reason) {
  if (ending_) return;
  // "No tray" is asked now: a tray may come or go while the process runs.
  const bool trayless = !tray_ || !tray_->available();
  if (trayless || reallyQuitting_ || !settings_.keepInMenuBar() || reason == QuitReason::kSystem) {
    terminate(0);
  } else {
    hideIntoTray();
  }
}

void AppDelegate::hideIntoTray() {
  process_.hideWindows();
  if (launcher_) launcher_->hide(false);
  hiddenInTray_ = true;
}

void AppDelegate::terminate(int status) {
  ending_ = true;
  if (onboarding_) onboarding_->shutDown();
  shutDown();
  process_.exit(status);
}

bool AppDelegate::shutDown() {
  settingsDebounce_.cancel();
  launcherKey_.unregister();
  bool stopped = !indexer_ || indexer_->shutdown();
  const SteadyTime deadline = main_.now() + kWorkerWait;
  auto remaining = [&] { return std::max(Nanos::zero(), deadline - main_.now()); };
  if (search_) stopped = search_->waitForWorkers(remaining()) && stopped;
  if (diagnostics_) stopped = diagnostics_->waitForWorkers(remaining()) && stopped;
  engineReleased_ = stopped;
  return stopped;
}

}  // namespace ferrow::app
