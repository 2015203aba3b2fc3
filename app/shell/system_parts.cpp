#include "app/shell/system_parts.h"

#include <QApplication>
#include <QDBusConnection>
#include <QLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

#include "app/launcher/core_search_backend.h"
#include "app/launcher/search_model.h"
#include "app/launcher/search_pools.h"
#include "app/platform/clipboard.h"
#include "app/platform/gio_workspace.h"
#include "app/platform/power_off_notice.h"
#include "app/settings/settings_window.h"
#include "app/settings/spotlight_control.h"
#include "app/shell/app_updater.h"
#include "app/shell/main_menu.h"

namespace ferrow::app {

namespace {

// Threads that read the disk or start programs for the workspace and the
// address opener.
constexpr int kIoThreads = 2;

// The launcher's model with the pools its searches run on.
class SystemSearch final : public SearchPart {
 public:
  SystemSearch(std::shared_ptr<Core> core, MainThreadExecutor& main, Executor& io)
      : pools_(main),
        workspace_(io, main, QDBusConnection::sessionBus()),
        model_(std::make_shared<CoreSearchBackend>(std::move(core)), pools_.executors(main), workspace_, clipboard_) {}

  bool waitForWorkers(Nanos timeout) override {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const bool names = pools_.names.waitForDone(timeout);
    const auto left = std::max(Nanos::zero(), Nanos(deadline - std::chrono::steady_clock::now()));
    return pools_.contents.waitForDone(left) && names;
  }

  SearchModel& model() { return model_; }

 private:
  SearchPools pools_;  // outlives the model, whose searches it runs
  GioWorkspace workspace_;
  SystemClipboard clipboard_;
  SearchModel model_;
};

// Gives a titled window the application's menu bar, once: Linux has no
// screen menu bar, so each titled window carries its own. A window of fixed
// size grows by the bar's height, so its content keeps its room.
void attachMenuBar(QWidget* window, Commands& commands) {
  if (!window || !window->layout() || window->layout()->menuBar()) return;
  QMenuBar* bar = buildMenuBar(commands, window);
  const bool fixed = window->minimumSize() == window->maximumSize();
  window->layout()->setMenuBar(bar);
  if (fixed) window->setFixedSize(window->width(), window->height() + bar->sizeHint().height());
}

class SystemSettingsWindow final : public SettingsWindowPart {
 public:
  SystemSettingsWindow(KeyGrabber& grabs, Commands& commands)
      : commands_(commands), controller_(SettingsServices::forApplication(&grabs)) {}
  void show(IndexerPart& indexer, std::optional<QString> tab) override {
    controller_.show(indexer, std::move(tab));
    attachMenuBar(controller_.window(), commands_);
  }

 private:
  Commands& commands_;
  SettingsWindowController controller_;
};

// The windows the user works with: not menus, tool tips or other popups.
std::vector<QWidget*> visibleWindows() {
  std::vector<QWidget*> out;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    const Qt::WindowType type = w->windowType();
    if (!w->isVisible() || type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen) continue;
    out.push_back(w);
  }
  return out;
}

}  // namespace

SystemParts::SystemParts(MainThreadExecutor& main, AppSettings& settings)
    : main_(main), settings_(settings), io_(main, kIoThreads, QThread::NormalPriority), urls_(io_) {}

SystemParts::~SystemParts() = default;

std::unique_ptr<SettingsWindowPart> SystemParts::makeSettingsWindow(KeyGrabber& grabs, Commands& commands) {
  return std::make_unique<SystemSettingsWindow>(grabs, commands);
}

std::unique_ptr<OnboardingPart> SystemParts::makeOnboarding(Commands&) { return nullptr; }

std::unique_ptr<HelpWindowPart> SystemParts::makeHelpWindow(Commands&) { return nullptr; }

std::shared_ptr<Core> SystemParts::openCore(const std::string& db_path) { return Core::open(db_path); }

std::unique_ptr<IndexerPart> SystemParts::makeIndexer(std::shared_ptr<Core>, SettingsSnapshot) { return nullptr; }

std::unique_ptr<SearchPart> SystemParts::makeSearch(std::shared_ptr<Core> core) {
  return std::make_unique<SystemSearch>(std::move(core), main_, io_);
}

std::unique_ptr<LauncherPart> SystemParts::makeLauncher(SearchPart*, IndexerPart*) { return nullptr; }

std::unique_ptr<DiagnosticsPart> SystemParts::makeDiagnostics(std::shared_ptr<Core>, IndexerPart*, Commands&) {
  return nullptr;
}

Subscription SystemParts::watchPowerOff(std::function<void()> notice) {
  auto watch = std::make_shared<PowerOffNotice>(QDBusConnection::systemBus(), std::move(notice));
  return Subscription([watch]() mutable { watch.reset(); });
}

std::unique_ptr<Tray> SystemParts::makeTray() { return makeSystemTray(); }

void SystemParts::prefetchDesktopIndexer() { SpotlightControl::shared().prefetch(); }

AppUpdater& SystemParts::updater() { return AppUpdater::shared(); }

std::unique_ptr<VolumesPart> SystemParts::makeVolumes(IndexerPart&) { return nullptr; }

std::function<void()> SystemParts::feedback() { return nullptr; }

void SystemParts::openUrl(const QUrl& url) {
  urls_.open(url.toString(QUrl::FullyEncoded).toStdString(), [](std::optional<std::string> error) {
    if (error) std::fprintf(stderr, "ferrow: %s\n", error->c_str());
  });
}

bool SystemProcess::underTestHarness() const { return std::getenv("XCTestConfigurationFilePath") != nullptr; }

void SystemProcess::alert(const QString& message, const QString& informative) {
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Ferrow"), message, QMessageBox::Ok);
  box.setInformativeText(informative);
  box.exec();
}

void SystemProcess::exit(int status) { QCoreApplication::exit(status); }

bool SystemProcess::anyWindowVisible() const { return !visibleWindows().empty(); }

void SystemProcess::hideWindows() {
  for (QWidget* w : visibleWindows()) w->hide();
}

void SystemProcess::raiseWindows() {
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

}  // namespace ferrow::app
