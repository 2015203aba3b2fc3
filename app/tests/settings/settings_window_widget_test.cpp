#include "app/settings/settings_window.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QImage>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>

#include "app/platform/icon_provider.h"
#include "app/settings/hot_key_recorder.h"
#include "app/settings/settings_nav.h"
#include "app/shell/app_updater.h"
#include "app/tests/settings/settings_fixture.h"
#include "app/tests/settings/spotlight_harness.h"
#include "app/tests/shell/artefacts.h"
#include "app/tests/support/fake_index_maintenance.h"
#include "app/tests/support/fake_keyboard_settings.h"
#include "app/tests/support/fake_login_item.h"
#include "app/tests/support/fake_window_system.h"
#include "app/tests/support/screen_rerun.h"

namespace ferrow::app {
namespace {

struct Window {
  Window() {
    controller = std::make_unique<SettingsWindowController>(
        SettingsServices{.settings = &fixture.settings,
                         .updater = &updater,
                         .loginItem = &login,
                         .keyboard = &keyboard,
                         .spotlight = &spotlight.control,
                         .workers = &workers,
                         .main = &main,
                         .confirm = [](QWidget*, const Confirmation&) { return false; },
                         .chooseFolder = [](QWidget*) { return std::nullopt; },
                         .cloudDrive = [] { return std::nullopt; },
                         .beep = [] {},
                         .windows = &windows},
        nav);
  }
  QString currentTab() const {
    return controller->window()->findChild<QTabWidget*>()->currentWidget()->objectName();
  }

  testing::SettingsFixture fixture;
  AppUpdater updater{{.publicKey = {}, .underTestRun = false, .factory = {}}};
  testing::FakeLoginItem login;
  testing::FakeKeyboardSettings keyboard;
  testing::SpotlightHarness spotlight{{}};
  testing::ManualExecutor workers{spotlight.background.clock()};
  testing::ManualExecutor main{spotlight.background.clock()};
  testing::FakeIndexMaintenance indexer;
  testing::FakeWindowSystem windows;  // no window manager until a test sets its frame
  SettingsNav nav;
  std::unique_ptr<SettingsWindowController> controller;
};

TEST(SettingsWindowTest, OneWindowThatOpensOnTheTabAsked) {
  Window w;
  EXPECT_EQ(w.controller->window(), nullptr);
  w.controller->show(w.indexer, "spotlight");
  QWidget* window = w.controller->window();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(w.currentTab(), "spotlight");
  EXPECT_EQ(window->windowTitle(), "Ferrow Settings");
  EXPECT_EQ(window->size(), QSize(600, 620));
  EXPECT_EQ(window->minimumSize(), window->maximumSize());  // no resizing

  QStringList titles;
  auto* tabs = window->findChild<QTabWidget*>();
  for (int i = 0; i < tabs->count(); ++i) titles << tabs->tabText(i);
  EXPECT_EQ(titles, (QStringList{"General", "Locations", "Performance", "Desktop Indexer", "Privacy"}));

  window->move(window->pos() + QPoint(30, 20));
  const QPoint moved = window->pos();
  w.controller->show(w.indexer, "privacy");  // while open: switches at once
  EXPECT_EQ(w.currentTab(), "privacy");
  w.controller->show(w.indexer, "no-such-tab");
  EXPECT_EQ(w.currentTab(), "privacy");
  EXPECT_EQ(w.nav.tab(), "privacy");
  EXPECT_EQ(w.controller->window(), window);
  EXPECT_EQ(window->pos(), moved);  // never centred again
}

TEST(SettingsWindowTest, TheTabChosenIsKeptAcrossCloseAndReopen) {
  Window w;
  EXPECT_EQ(w.nav.tab(), "general");
  w.controller->show(w.indexer);
  EXPECT_EQ(w.currentTab(), "general");
  w.controller->window()->findChild<QTabWidget*>()->setCurrentIndex(1);  // as a click on Locations does
  EXPECT_EQ(w.nav.tab(), "locations");

  w.controller->window()->close();
  EXPECT_FALSE(w.controller->window()->isVisible());
  w.controller->show(w.indexer);
  EXPECT_TRUE(w.controller->window()->isVisible());
  EXPECT_EQ(w.currentTab(), "locations");
}

TEST(SettingsWindowTest, ClosingTheWindowEndsARecording) {
  Window w;
  w.controller->show(w.indexer);
  auto* recorder = w.controller->window()->findChild<HotKeyRecorder*>();
  recorder->findChild<QPushButton*>("shortcut")->click();
  ASSERT_TRUE(recorder->recording());
  w.controller->window()->close();
  EXPECT_FALSE(recorder->recording());
}

// Under the desktop's icon theme, as the application sets it up (it has no
// system monitor icon): every tab shows a symbol. A screen reader reads the
// header, the tabs, then the page, as they are shown.
TEST(SettingsWindowTest, EveryTabHasASymbolAndTheWindowReadsInTheOrderShown) {
  ThemeIconProvider theme;
  Window w;
  w.controller->show(w.indexer, std::nullopt);
  auto* tabs = w.controller->window()->findChild<QTabWidget*>();
  for (int i = 0; i < tabs->count(); ++i) {
    const QImage icon = tabs->tabIcon(i).pixmap(16).toImage();
    int drawn = 0;
    for (int y = 0; y < icon.height(); ++y) {
      for (int x = 0; x < icon.width(); ++x) drawn += qAlpha(icon.pixel(x, y)) > 128;
    }
    EXPECT_GE(drawn, 16) << tabs->tabText(i).toStdString();
  }
  testing::keepArtefact(tabs->tabBar()->grab().toImage(), QStringLiteral("settings-tabs"), QStringLiteral("symbols"));

  QAccessibleInterface* window = QAccessible::queryAccessibleInterface(w.controller->window());
  ASSERT_EQ(window->childCount(), 2);
  EXPECT_EQ(window->child(0)->child(0)->text(QAccessible::Name), "Ferrow Settings");  // the header's title
  QAccessibleInterface* tabWidget = window->child(1);
  EXPECT_EQ(tabWidget->object(), tabs);
  EXPECT_EQ(tabWidget->child(0)->role(), QAccessible::PageTabList);
  // Named for what it chooses, not after the tab that is current.
  EXPECT_EQ(tabWidget->child(0)->text(QAccessible::Name), "Settings sections");
}

// Every shortcut the window names is written as the desktop writes it, and
// as the recorder shows the launcher's: its keys joined by "+".
TEST(SettingsWindowTest, ShortcutsAreWrittenWithPlusSigns) {
  Window w;
  w.controller->show(w.indexer);
  QStringList texts;
  for (QLabel* label : w.controller->window()->findChildren<QLabel*>()) texts << label->text();
  for (QAbstractButton* button : w.controller->window()->findChildren<QAbstractButton*>()) texts << button->text();
  for (QGroupBox* section : w.controller->window()->findChildren<QGroupBox*>()) texts << section->title();
  const QRegularExpression dashed(QStringLiteral("\\b(Ctrl|Alt|Shift|Super)-\\w"));
  for (const QString& text : texts) EXPECT_FALSE(dashed.match(text).hasMatch()) << text.toStdString();
  EXPECT_TRUE(texts.contains(QStringLiteral("Use Super+Space")));
  EXPECT_TRUE(texts.contains(QStringLiteral("Ctrl+F in the file manager")));
}

// At 144 dpi a 1440 x 900 screen offers 960 x 600 points, less than the
// window's 620 points of height: the window takes what there is, with the
// frame the window manager says it gives (here a tall title bar, taller than
// the style's own), and its pages scroll. On its first opening already,
// before the window manager has framed it.
TEST(SettingsWindowTest, FitsASmallScreenAt144DpiAndItsPagesScroll) {
  if (!testing::onScreen({1440, 900, 144})) return;
  ASSERT_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), 1.5);
  Window w;
  const QMargins frame(4, 40, 4, 4);
  w.windows.frame = frame;
  w.controller->show(w.indexer, QStringLiteral("spotlight"));  // the longest page
  QWidget* window = w.controller->window();
  QCoreApplication::sendPostedEvents();
  const QRect area = window->screen()->availableGeometry();
  const auto text = [](const QRect& r) {
    return QStringLiteral("%1x%2 at %3,%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y()).toStdString();
  };
  const QRect framed = window->geometry().marginsAdded(frame);
  EXPECT_TRUE(area.contains(framed)) << text(framed) << " in " << text(area);
  EXPECT_EQ(window->width(), 600);
  EXPECT_EQ(window->minimumSize(), window->maximumSize());  // still not resizable

  auto* page = window->findChild<QWidget*>("spotlight")->findChild<QScrollArea*>();
  EXPECT_GT(page->verticalScrollBar()->maximum(), 0);
  auto* last = window->findChild<QWidget*>("turnBackOn");
  page->ensureWidgetVisible(last);
  EXPECT_TRUE(page->viewport()->rect().contains(QRect(last->mapTo(page->viewport(), QPoint()), last->size())));
  testing::keepArtefact(window->grab().toImage(), QStringLiteral("settings_144dpi"));
}

}  // namespace
}  // namespace ferrow::app
