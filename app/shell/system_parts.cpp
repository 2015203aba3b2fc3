/*
 * Supplies the working implementations behind the part interfaces, along with the process-level
 * calls for alerts, windows and exit. SystemParts holds what several parts share, such as the I/O
 * pool, the address opener and the window system, and lends it to the parts it makes, so those
 * parts have to go first. Parts come back in as interfaces; the factories that need the real
 * Indexer or search model cast them to the classes here. Inside the parts, member order decides
 * what is torn down first.
 */
#include "app/shell/system_parts.h"

#include <QApplication>
#include <QDBusConnection>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

#include <cstdlib>

#include "app/indexing/indexer.h"
#include "app/indexing/volumes_watcher.h"
#include "app/launcher/core_search_backend.h"
#include "app/launcher/icon_cache.h"
#include "app/launcher/indexer_status.h"
#include "app/launcher/launcher_controller.h"
#include "app/launcher/quick_look_controller.h"
#include "app/launcher/search_model.h"
#include "app/launcher/search_pools.h"
#include "app/platform/clipboard.h"
#include "app/platform/environment.h"
#include "app/platform/gio_workspace.h"
#include "app/platform/icon_provider.h"
#include "app/platform/power_off_notice.h"
#include "app/platform/process_usage.h"
#include "app/platform/serial_queue.h"
#include "app/platform/x11_window_system.h"
#include "app/settings/settings_window.h"
#include "app/settings/spotlight_control.h"
#include "app/shell/app_updater.h"
#include "app/windows/diagnostics_window.h"
#include "app/windows/feedback.h"
#include "app/windows/help_window.h"
#include "app/windows/onboarding.h"

namespace ferrow::app {

namespace {

// Threads that read the disk or start programs for the workspace and the
// address opener.
constexpr int kIoThreads = 2;

// The launcher's model with the pools its searches run on.
class SystemSearch final : public SearchPart {
 public:
  // Members are built in the order of their declaration, which matters here: the model takes its
  // executors from pools_ and also receives workspace_ and clipboard_, so it comes last and is
  // destroyed first.
  SystemSearch(std::shared_ptr<Core> core, MainThreadExecutor& main, Executor& io)
      : pools_(main),
        workspace_(io, main, QDBusConnection::sessionBus()),
        model_(std::make_shared<CoreSearchBackend>(std::move(core)), pools_.executors(main), workspace_, clipboard_) {}

  bool waitForWorkers(Nanos timeout) override {
    // Both pools share one deadline, so the call as a whole keeps to the timeout. With 2 seconds
    // given and 1.5 spent on the names pool, the contents pool gets the remaining 0.5.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const bool names = pools_.names.waitForDone(timeout);
    // The time left is negative once the deadline has passed; zero then makes the second wait a
    // mere check.
    const auto left = std::max(Nanos::zero(), Nanos(deadline - std::chrono::steady_clock::now()));
    // The wait stands before the && so that the contents pool is still waited for when the names
    // pool timed out. The result is true only if both finished.
    return pools_.contents.waitForDone(left) && names;
  }

  SearchModel& model() { return model_; }
  Workspace& workspace() { return workspace_; }

 private:
  SearchPools pools_;  // outlives the model, whose searches it runs
  GioWorkspace workspace_;
  SystemClipboard clipboard_;
  SearchModel model_;
};

class SystemSettingsWindow final : public SettingsWindowPart {
 public:
  SystemSettingsWindow(KeyGrabber& grabs, Commands& commands, const Published<Reach>& reach, WindowSystem& windows)
      : controller_(SettingsServices::forApplication(&grabs, &reach, &windows, &commands)) {}
  void show(IndexerPart& indexer, std::optional<QString> tab) override { controller_.show(indexer, std::move(tab)); }

 private:
  SettingsWindowController controller_;
};

// Forwards the interface to an Indexer it owns. The extra indexer() accessor lets the other parts
// here reach the real object by way of realIndexer().
class SystemIndexer final : public IndexerPart {
 public:
  explicit SystemIndexer(std::unique_ptr<Indexer> indexer) : indexer_(std::move(indexer)) {}

  void start() override { indexer_->start(); }
  bool shutdown() override { return indexer_->shutdown(); }
  void settingsChanged(SettingsSnapshot snapshot) override { indexer_->settingsChanged(std::move(snapshot)); }
  void setPaused(bool paused) override { indexer_->setPaused(paused); }
  bool isPausedByUser() const override { return indexer_->isPausedByUser(); }
  void wipe(Completion completion) override { indexer_->wipe(std::move(completion)); }
  void rebuild(Completion completion) override { indexer_->rebuild(std::move(completion)); }

  Indexer& indexer() { return *indexer_; }

 private:
  std::unique_ptr<Indexer> indexer_;
};

// The launcher panel with what only it uses: the preview and the row icons.
class SystemLauncher final : public LauncherPart {
 public:
  // The catalogue callback keeps a reference to the search part's model, so the search part must
  // outlive this launcher. The controller is built after the status, preview and icon members
  // because it is handed all of them.
  SystemLauncher(SystemSearch& search, Indexer& indexer, MainThreadExecutor& main, Commands& commands,
                 WindowSystem& windows)
      : status_(indexer),
        quickLook_(preview_, main),
        icons_(iconProvider_, qGuiApp->devicePixelRatio()),
        controller_(search.model(), status_,
                    {main, windows, quickLook_, icons_, search.workspace(), Environment().home(), &commands}),
        catalogue_(indexer.observeCatalogue([&model = search.model()] { model.catalogueChanged(); })) {}

  void show(uint32_t x_time) override { controller_.show(x_time); }
  void hide(bool deactivate) override { controller_.hide(deactivate); }
  bool isVisible() const override { return controller_.isPanelVisible(); }
  bool isActive() const override { return controller_.isPanelKey(); }

 private:
  IndexerStatusOf status_;
  // Declared before quickLook_, which uses it, so the queue is still there while the preview
  // controller is being destroyed.
  SerialQueue preview_{"preview"};  // reads and renders files; holds no Core
  QuickLookController quickLook_;
  ThemeIconProvider iconProvider_;
  IconCache icons_;
  LauncherController controller_;
  // An application installed while its name stays typed shows at once.
  Subscription catalogue_;  // last: goes first
};

// Owns the watcher but does not start it; nothing is asked of it until start() is called.
class SystemVolumes final : public VolumesPart {
 public:
  explicit SystemVolumes(std::unique_ptr<VolumesWatcher> watcher) : watcher_(std::move(watcher)) {}
  void start() override { watcher_->start(); }

 private:
  std::unique_ptr<VolumesWatcher> watcher_;
};

// The diagnostics window with the pool its statistics call runs on, and the
// indexer's lines as the window reads them. The statistics' storage trouble
// goes to the indexer.
class SystemDiagnostics final : public DiagnosticsPart {
 public:
  // The indexer may be null. The window then still opens, but its indexer lines keep their initial
  // values and index faults are not passed on.
  SystemDiagnostics(std::shared_ptr<Core> core, Indexer* indexer, MainThreadExecutor& main, Commands& commands,
                    WindowSystem& windows)
      : stats_(main, 1, QThread::NormalPriority) {
    // Made in the body, when the members it is handed already exist. Being declared last, it is
    // also destroyed before them, and stats_ goes after everything else.
    controller_ = std::make_unique<DiagnosticsWindowController>(std::move(core), lines_, main, stats_, usage_,
                                                                &commands, &windows);
    if (!indexer) return;
    // Takes over the present texts; the subscriptions below carry later changes into the same
    // lines.
    lines_.status.set(indexer->statusText().toStdString());
    lines_.scanFailure.set(indexer->scanFailure().toStdString());
    // The callbacks write to lines_ through `this`. Holding the subscriptions in following_, which
    // is declared after lines_, ends them before the lines are destroyed.
    following_.push_back(
        indexer->observeStatusText([this](const QString& text) { lines_.status.set(text.toStdString()); }));
    following_.push_back(
        indexer->observeScanFailure([this](const QString& text) { lines_.scanFailure.set(text.toStdString()); }));
    // Keeps the plain pointer, so the indexer has to stay alive for as long as the model can
    // report a fault.
    controller_->model().onIndexFault = [indexer](IndexFault fault) { indexer->noteIndexFault(fault); };
  }

  void show() override { controller_->show(); }
  bool waitForWorkers(Nanos timeout) override { return stats_.waitForDone(timeout); }

 private:
  PoolExecutor stats_;  // holds the Core while a call runs; goes last
  LinuxProcessUsage usage_;
  IndexerLines lines_;
  std::vector<Subscription> following_;  // end before the indexer goes: the delegate drops this part first
  std::unique_ptr<DiagnosticsWindowController> controller_;
};

class SystemHelpWindow final : public HelpWindowPart {
 public:
  SystemHelpWindow(const Published<Reach>& reach, AddressOpener& addresses, Commands& commands,
                   WindowSystem& windows)
      : controller_(reach, addresses, &commands, &windows) {}
  void show() override { controller_.show(); }

 private:
  HelpWindowController controller_;
};

// Keeps the reference to the published reach from construction until show(), which passes it to
// the controller. The published value must therefore outlive this part.
class SystemOnboarding final : public OnboardingPart {
 public:
  SystemOnboarding(DefaultsStore& store, Executor& main, Executor& pool, Commands& commands,
                   const Published<Reach>& reach, WindowSystem& windows)
      : reach_(reach), controller_(store, main, pool, &commands, platform::real_fs(), &windows) {}
  void show(std::function<void()> on_finish) override { controller_.show(reach_, std::move(on_finish)); }
  bool finished() const override { return controller_.finished(); }
  void shutDown() override { controller_.shutDown(); }

 private:
  const Published<Reach>& reach_;
  OnboardingController controller_;
};

// Gives null both for a null part and for an IndexerPart of another class, since dynamic_cast
// returns null in either case. Callers have to test the result.
Indexer* realIndexer(IndexerPart* part) {
  auto* ours = dynamic_cast<SystemIndexer*>(part);
  return ours ? &ours->indexer() : nullptr;
}

// The windows the user works with: not menus, tool tips or other popups.
std::vector<QWidget*> visibleWindows() {
  std::vector<QWidget*> out;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    // Whole types are compared, not single bits: a Qt::Tool window shares bits with Qt::Popup, yet
    // it counts as a window here.
    const Qt::WindowType type = w->windowType();
    if (!w->isVisible() || type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen) continue;
    out.push_back(w);
  }
  return out;
}

}  // namespace

// Each step is handed the one before: urls_ runs on the I/O pool, and addresses_ opens through
// urls_. The class has to declare these members in that order.
SystemParts::SystemParts(MainThreadExecutor& main, AppSettings& settings)
    : main_(main),
      settings_(settings),
      io_(main, kIoThreads, QThread::NormalPriority),
      urls_(io_),
      addresses_(urls_, main_, clipboard_, &windows_) {}

SystemParts::~SystemParts() = default;

std::unique_ptr<SettingsWindowPart> SystemParts::makeSettingsWindow(KeyGrabber& grabs, Commands& commands,
                                                                    const Published<Reach>& reach) {
  return std::make_unique<SystemSettingsWindow>(grabs, commands, reach, windows_);
}

// The shared I/O pool serves as the onboarding's background executor, and the store comes from the
// application's settings.
std::unique_ptr<OnboardingPart> SystemParts::makeOnboarding(Commands& commands, const Published<Reach>& reach) {
  return std::make_unique<SystemOnboarding>(settings_.store(), main_, io_, commands, reach, windows_);
}

std::unique_ptr<HelpWindowPart> SystemParts::makeHelpWindow(Commands& commands, const Published<Reach>& reach) {
  return std::make_unique<SystemHelpWindow>(reach, addresses_, commands, windows_);
}

std::shared_ptr<Core> SystemParts::openCore(const std::string& db_path) { return Core::open(db_path); }

CoreResult<void> SystemParts::probeIndex(const std::string& db_path) { return Core::probe(db_path); }

CoreResult<std::string> SystemParts::setIndexAside(const std::string& db_path) { return Core::setAside(db_path); }

std::unique_ptr<IndexerPart> SystemParts::makeIndexer(std::shared_ptr<Core> core, SettingsSnapshot settings) {
  return std::make_unique<SystemIndexer>(Indexer::createForSystem(std::move(core), std::move(settings)));
}

std::unique_ptr<SearchPart> SystemParts::makeSearch(std::shared_ptr<Core> core) {
  return std::make_unique<SystemSearch>(std::move(core), main_, io_);
}

// Returns null unless both parts were made by this class's own factories, because the launcher
// needs the real search model and Indexer. The result refers to both parts and has to be destroyed
// before them.
std::unique_ptr<LauncherPart> SystemParts::makeLauncher(SearchPart* search, IndexerPart* indexer,
                                                        Commands& commands) {
  auto* ours = dynamic_cast<SystemSearch*>(search);
  Indexer* real = realIndexer(indexer);
  if (!ours || !real) return nullptr;
  return std::make_unique<SystemLauncher>(*ours, *real, main_, commands, windows_);
}

// A missing or foreign indexer is no obstacle here, unlike in makeLauncher(): realIndexer() gives
// null, and the diagnostics part is built without it.
std::unique_ptr<DiagnosticsPart> SystemParts::makeDiagnostics(std::shared_ptr<Core> core, IndexerPart* indexer,
                                                              Commands& commands) {
  return std::make_unique<SystemDiagnostics>(std::move(core), realIndexer(indexer), main_, commands, windows_);
}

// Once this function returns, the closure in the subscription is the sole owner of the notice, so
// ending the subscription destroys it and stops the watching. The lambda is mutable because it
// resets its own captured pointer.
Subscription SystemParts::watchPowerOff(std::function<void()> notice) {
  auto watch = std::make_shared<PowerOffNotice>(QDBusConnection::systemBus(), std::move(notice));
  return Subscription([watch]() mutable { watch.reset(); });
}

std::unique_ptr<Tray> SystemParts::makeTray() { return makeSystemTray(); }

void SystemParts::prefetchDesktopIndexer() { SpotlightControl::shared().prefetch(); }

AppUpdater& SystemParts::updater() { return AppUpdater::shared(); }

// Returns null for an indexer that is not a SystemIndexer, so the caller has to check before
// calling start().
std::unique_ptr<VolumesPart> SystemParts::makeVolumes(IndexerPart& indexer) {
  Indexer* real = realIndexer(&indexer);
  if (!real) return nullptr;
  return std::make_unique<SystemVolumes>(VolumesWatcher::createForSystem(*real, settings_));
}

std::function<void()> SystemParts::feedback() {
  // Captures `this` to reach the shared address opener, so the returned function must not be
  // called after these parts are gone.
  return [this] { Feedback::open(addresses_); };
}

// Full encoding hands the opener plain ASCII: a space in the path arrives as %20.
void SystemParts::openUrl(const QUrl& url) { addresses_.open(url.toString(QUrl::FullyEncoded)); }

// Tests only whether the variable exists; its value is not read.
bool SystemProcess::underTestHarness() const { return std::getenv("XCTestConfigurationFilePath") != nullptr; }

void SystemProcess::alert(const QString& message, const QString& informative) {
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Ferrow"), message, QMessageBox::Ok);
  box.setInformativeText(informative);
  // Blocks the caller until the box is closed, while a nested event loop goes on delivering other
  // events.
  box.exec();
}

bool SystemProcess::ask(const QString& message, const QString& informative, const QString& accept,
                        const QString& reject) {
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Ferrow"), message);
  box.setInformativeText(informative);
  QPushButton* yes = box.addButton(accept, QMessageBox::AcceptRole);
  QPushButton* no = box.addButton(reject, QMessageBox::RejectRole);
  // Enter accepts. Escape or closing the box counts as the reject button, so the function returns
  // true only for an explicit or default accept.
  box.setDefaultButton(yes);
  box.setEscapeButton(no);
  box.exec();
  return box.clickedButton() == yes;
}

// Asks the running event loop to return with this status. The call itself comes back, so the code
// after it still runs.
void SystemProcess::exit(int status) { QCoreApplication::exit(status); }

bool SystemProcess::anyWindowVisible() const { return !visibleWindows().empty(); }

void SystemProcess::hideWindows() {
  // Hides the windows without closing them, so each keeps its contents and can be shown again.
  for (QWidget* w : visibleWindows()) w->hide();
}

void SystemProcess::raiseWindows() {
  // With A active and B and C also visible, B and C are raised first and A at the end. With no
  // active window, the last one in the list is the last to ask for the focus.
  QWidget* active = QApplication::activeWindow();
  for (QWidget* w : visibleWindows()) {
    if (w == active) continue;
    w->raise();
    w->activateWindow();
  }
  if (active) {  // last, so it keeps the focus
    active->raise();
    active->activateWindow();
  }
}

Subscription SystemProcess::watchActivation(std::function<void()> activated) {
  // The connection lives as long as this context object: Qt drops it when the object is destroyed,
  // which happens when the subscription lets go of the last pointer.
  auto context = std::make_shared<QObject>();
  QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, context.get(),
                   [activated = std::move(activated)](Qt::ApplicationState state) {
                     // Reports changes to the active state only; an application that is already
                     // active when the watch begins causes no call.
                     if (state == Qt::ApplicationActive) activated();
                   });
  return Subscription([context]() mutable { context.reset(); });
}

}  // namespace ferrow::app
