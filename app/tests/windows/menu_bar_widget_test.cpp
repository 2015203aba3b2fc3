#include <gtest/gtest.h>

#include <QAccessible>
#include <QMenuBar>

#include <functional>

#include "app/shell/commands.h"
#include "app/tests/support/fake_defaults_store.h"
#include "app/tests/support/fake_engine_api.h"
#include "app/tests/support/fake_process_usage.h"
#include "app/tests/support/fake_url_opener.h"
#include "app/tests/support/fake_workspace.h"
#include "app/tests/support/manual_executor.h"
#include "app/windows/diagnostics_window.h"
#include "app/windows/address_opener.h"
#include "app/windows/help_window.h"
#include "app/windows/onboarding.h"

namespace ferrow::app {
namespace {

// Given the application's commands, each window carries the four menus, at
// its top and first in what a screen reader reads, and their keys reach the
// commands from that window.
TEST(WindowMenuBarTest, EachWindowCarriesTheApplicationsMenus) {
  Commands commands;
  int diagnostics = 0;
  commands.set(Command::kOpenDiagnostics, [&] { ++diagnostics; });
  testing::FakeEngineApi api;
  testing::FakeDefaultsStore store;
  Published<Reach> reach;
  testing::FakeUrlOpener opener;
  testing::ManualExecutor main, pool;
  testing::FakeProcessUsage usage;
  IndexerLines indexer;

  DiagnosticsWindowController diagnosticsWindow(Core::open("/index.sqlite", api), indexer, main, pool, usage, &commands);
  testing::FakeClipboard clipboard;
  AddressOpener addresses(opener, main, clipboard);
  HelpWindowController help(reach, addresses, &commands);
  OnboardingController onboarding(store, main, pool, &commands);
  diagnosticsWindow.show();
  help.show();
  onboarding.show(reach, [] {});

  for (QWidget* window : {diagnosticsWindow.window(), help.window(), onboarding.window()}) {
    auto* bar = window->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr) << window->windowTitle().toStdString();
    EXPECT_EQ(bar->actions().size(), 4);
    EXPECT_EQ(bar->geometry().top(), 0);
    // Read first by a screen reader, as it is shown first.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(window)->child(0)->object(), bar);
    for (QAction* menu : bar->actions()) {
      for (QAction* entry : menu->menu()->actions()) {
        if (entry->text() == QStringLiteral("Diagnostics…")) entry->trigger();
      }
    }
  }
  EXPECT_EQ(diagnostics, 3);
}

}  // namespace
}  // namespace ferrow::app
