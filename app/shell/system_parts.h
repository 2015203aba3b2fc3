// The parts of the running application (the real objects behind the
// delegate's interfaces, app/shell/app_parts.h) and the process around it.
//
// Main thread only; create both after the QApplication, destroy them after
// the delegate.
#pragma once

#include <memory>

#include "app/platform/clipboard.h"
#include "app/platform/qt_executors.h"
#include "app/platform/url_opener.h"
#include "app/platform/x11_window_system.h"
#include "app/shell/app_parts.h"
#include "app/shell/app_settings.h"
#include "app/windows/address_opener.h"

namespace ferrow::app {

class SystemParts final : public AppParts {
 public:
  // `main` and `settings` outlive the parts.
  SystemParts(MainThreadExecutor& main, AppSettings& settings);
  ~SystemParts() override;

  std::unique_ptr<SettingsWindowPart> makeSettingsWindow(KeyGrabber& grabs, Commands& commands,
                                                         const Published<Reach>& reach) override;
  std::unique_ptr<OnboardingPart> makeOnboarding(Commands& commands, const Published<Reach>& reach) override;
  std::unique_ptr<HelpWindowPart> makeHelpWindow(Commands& commands, const Published<Reach>& reach) override;
  std::shared_ptr<Core> openCore(const std::string& db_path) override;
  CoreResult<void> probeIndex(const std::string& db_path) override;
  CoreResult<std::string> setIndexAside(const std::string& db_path) override;
  std::unique_ptr<IndexerPart> makeIndexer(std::shared_ptr<Core> core, SettingsSnapshot settings) override;
  std::unique_ptr<SearchPart> makeSearch(std::shared_ptr<Core> core) override;
  std::unique_ptr<LauncherPart> makeLauncher(SearchPart* search, IndexerPart* indexer, Commands& commands) override;
  std::unique_ptr<DiagnosticsPart> makeDiagnostics(std::shared_ptr<Core> core, IndexerPart* indexer,
                                                   Commands& commands) override;
  Subscription watchPowerOff(std::function<void()> notice) override;
  std::unique_ptr<Tray> makeTray() override;
  void prefetchDesktopIndexer() override;
  AppUpdater& updater() override;
  std::unique_ptr<VolumesPart> makeVolumes(IndexerPart& indexer) override;
  std::function<void()> feedback() override;
  void openUrl(const QUrl& url) override;

 private:
  MainThreadExecutor& main_;
  AppSettings& settings_;
  // Reads of the disk and launches of other programs; holds no Core, so the
  // end never waits for it.
  PoolExecutor io_;
  GioUrlOpener urls_;
  // Where the windows are placed and the launcher shown.
  X11WindowSystem windows_;
  SystemClipboard clipboard_;
  AddressOpener addresses_;  // says when a mail or a page did not open
};

class SystemProcess final : public AppProcess {
 public:
  bool underTestHarness() const override;
  void alert(const QString& message, const QString& informative) override;
  bool ask(const QString& message, const QString& informative, const QString& accept, const QString& reject) override;
  void exit(int status) override;
  bool anyWindowVisible() const override;
  void hideWindows() override;
  void raiseWindows() override;
  Subscription watchActivation(std::function<void()> activated) override;
};

}  // namespace ferrow::app
