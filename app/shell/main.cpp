// The process entry: one Ferrow per user, every quit through the delegate,
// the launch sequence on the event loop's first turn.
#include <QApplication>
#include <QDBusConnection>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/platform/environment.h"
#include "app/platform/login_item.h"
#include "app/platform/qt_executors.h"
#include "app/platform/quit_signals.h"
#include "app/platform/single_instance.h"
#include "app/settings/settings_workers.h"
#include "app/shell/app_delegate.h"
#include "app/shell/app_icon.h"
#include "app/shell/app_settings.h"
#include "app/shell/qt_quit_filter.h"
#include "app/shell/system_parts.h"

namespace {

using namespace ferrow::app;

// How long a second launch waits for the first one to take its message.
constexpr std::chrono::seconds kReopenTimeout{5};
// How long quitting waits for a settings task before ending without it.
constexpr std::chrono::seconds kSettingsTasksWait{1};

void complain(const std::string& what) { std::fprintf(stderr, "ferrow: %s\n", what.c_str()); }

// Runs the first instance until it ends; returns its exit status.
int runFirstInstance(QApplication& app, MainThreadExecutor& main, SingleInstance& instance, bool at_login) {
  AppSettings& settings = AppSettings::shared();
  SystemParts parts(main, settings);
  SystemProcess process;
  // Declared after everything it uses, destroyed before them; the grabber
  // and the active-window watcher inside it go before the QApplication.
  auto delegate = std::make_unique<AppDelegate>(AppDelegate::Setup{
      settings, parts, process, main, makeKeyGrabber(), makeActiveWindow(), at_login});

  instance.setOnReopen([&] { delegate->reopen(); });
  auto signals_ = QuitSignals::install([&](int) { delegate->requestQuit(QuitReason::kSystem); });
  if (!signals_) complain("signals: " + signals_.error());
  QtQuitFilter qtQuit([&] { delegate->requestQuit(); });
  QTimer::singleShot(0, &app, [&] { delegate->launch(); });

  const int status = QApplication::exec();
  // A worker still inside the engine: closing it now could damage the index,
  // ending the process mid-call cannot. A settings task still running (a
  // tool that does not answer, a switch waiting on the user) would use what
  // the exit handlers destroy.
  const bool settled = settingsWorkersDone(kSettingsTasksWait);
  if (!delegate->engineReleased() || !settled) {
    std::fflush(nullptr);
    std::quick_exit(status);
  }
  delegate.reset();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Ferrow"));
  QApplication::setQuitOnLastWindowClosed(false);  // closing the last window never quits
  QApplication::setWindowIcon(appIcon());          // also for windows that set none of their own
  MainThreadExecutor main_executor;

  const auto folder = prepareInstanceFolder(Environment());
  if (!folder) {
    complain(folder.error());
    return 1;
  }
  auto claimed = SingleInstance::claim(*folder, main_executor);
  if (!claimed) {
    complain(claimed.error());
    return 1;
  }
  // The autostart entry says so: such a start shows nothing.
  const bool at_login = QCoreApplication::arguments().contains(QString::fromLatin1(kAtLoginArgument));
  if (!*claimed) {
    if (at_login) return 0;  // already running: nothing to show
    // Another Ferrow runs: it comes forward, this one ends.
    if (const ferrow::Status sent = sendReopen(*folder, kReopenTimeout); !sent) {
      complain("another Ferrow is running but did not answer: " + sent.error());
      return 1;
    }
    return 0;
  }
  return runFirstInstance(app, main_executor, **claimed, at_login);
}
