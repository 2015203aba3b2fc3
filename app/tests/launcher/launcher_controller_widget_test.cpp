// The controller over a window system that shows nothing: showing and every
// way of hiding, the one key monitor, who keeps the panel shown when it
// loses the keyboard, the application losing the focus, and the preview
// toggle.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <functional>

#include "app/launcher/launcher_symbols.h"
#include "app/launcher/open_failure_dialog.h"
#include "app/launcher/result_column_view.h"
#include "app/shell/main_menu.h"
#include "app/tests/launcher/launcher_rig.h"
#include "app/tests/support/fake_window_system.h"

namespace ferrow::app {
namespace {

using testing::answer;
using testing::hitAt;
using testing::FakeWorkspace;

class LauncherControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rig_.backend->names = answer({hitAt("/home/me/a.txt"), hitAt("/home/me/b.txt")});
  }

  // Shows the panel with the names column filled and its first row selected.
  void showWithResults() {
    rig_.controller.show(1234);
    rig_.search("a");
    ASSERT_TRUE(rig_.model.selectedItem());
  }

  bool shown() { return rig_.controller.isPanelVisible(); }
  size_t monitors() { return ws_.filtersOn(rig_.panel()); }

  testing::FakeWindowSystem ws_;
  testing::LauncherRig rig_{ws_};
};

TEST_F(LauncherControllerTest, ShowResetsTheQueryPlacesThePanelAndGivesItTheKeyboard) {
  rig_.search("old");
  const int64_t token = rig_.model.focusToken();
  ws_.cursor = {700, 400};
  rig_.controller.show(4242);
  EXPECT_EQ(rig_.model.query(), "");
  EXPECT_EQ(rig_.model.focusToken(), token + 1);
  EXPECT_EQ(rig_.panel().geometry(), QRect(270, 100, 900, 520));
  EXPECT_EQ(rig_.panel().minimumSize(), QSize(560, 320));
  EXPECT_TRUE(shown());
  EXPECT_TRUE(rig_.controller.isPanelKey());
  EXPECT_EQ(ws_.user_times, std::vector<uint32_t>{4242});
  EXPECT_EQ(ws_.remembered, 1);

  // Without any screen the panel keeps its last frame.
  ws_.screen_list.clear();
  ws_.primary.reset();
  rig_.panel().setGeometry(10, 20, 700, 400);
  rig_.controller.show();
  EXPECT_EQ(rig_.panel().geometry(), QRect(10, 20, 700, 400));
}

TEST_F(LauncherControllerTest, TwoShowsInstallOneMonitorAndEveryHidePathRemovesIt) {
  struct Path {
    const char* what;
    std::function<void()> hide;
  };
  const Path paths[] = {
      {"Escape", [&] { EXPECT_TRUE(rig_.controller.handle(Qt::Key_Escape, Qt::NoModifier)); }},
      {"hide with deactivation", [&] { rig_.controller.hide(true); }},
      {"hide without", [&] { rig_.controller.hide(false); }},
      {"an item opened", [&] { rig_.model.openSelected(); }},
      {"an item revealed", [&] { rig_.controller.handle(Qt::Key_Return, Qt::ControlModifier); }},
      {"the keyboard gone to another window",
       [&] {
         ws_.key = nullptr;
         rig_.controller.panelLostKey();
       }},
      {"the application deactivated",
       [&] {
         ws_.deactivate();
         rig_.clock.advance(LauncherController::kFocusSettle);
       }},
  };
  for (const auto& path : paths) {
    rig_.controller.show();
    showWithResults();
    EXPECT_EQ(monitors(), 1u) << path.what;
    EXPECT_TRUE(rig_.controller.hasKeyMonitor());
    path.hide();
    EXPECT_FALSE(shown()) << path.what;
    EXPECT_EQ(monitors(), 0u) << path.what;
    EXPECT_FALSE(rig_.controller.hasKeyMonitor()) << path.what;
  }
}

TEST_F(LauncherControllerTest, HideWithDeactivationHandsTheFocusBackUnlessATitledWindowIsOpen) {
  QWidget settings;
  settings.setWindowTitle("Ferrow Settings");
  QWidget untitled;
  QMenu popup;
  popup.setWindowTitle("a popup");
  struct Case {
    const char* what;
    std::vector<QWidget*> others;
    int handed_back;
  };
  const Case cases[] = {
      {"only the panel", {}, 1},
      {"the settings window open", {&settings}, 0},
      {"an untitled window", {&untitled}, 1},
      {"a popup", {&popup}, 1},
  };
  for (const auto& c : cases) {
    ws_.others = c.others;
    ws_.hidden_application = 0;
    rig_.controller.show();
    rig_.controller.hide(true);
    EXPECT_EQ(ws_.hidden_application, c.handed_back) << c.what;
  }

  // The preview has a title (its file's name) and still does not count; it closes.
  ws_.others.clear();
  ws_.hidden_application = 0;
  showWithResults();
  rig_.controller.handle(Qt::Key_Y, Qt::ControlModifier);
  ASSERT_TRUE(rig_.quickLook.isVisible());
  ws_.others = {rig_.quickLook.window()};
  rig_.controller.hide(true);
  EXPECT_FALSE(rig_.quickLook.isVisible());
  EXPECT_EQ(ws_.hidden_application, 1);

  // Hiding after an action never hands the focus back: the opened item takes it.
  ws_.others.clear();
  ws_.hidden_application = 0;
  showWithResults();
  rig_.model.openSelected();
  EXPECT_EQ(ws_.hidden_application, 0);
}

TEST_F(LauncherControllerTest, LosingTheKeyboard) {
  QWidget settings;
  settings.setWindowTitle("Ferrow Settings");
  showWithResults();
  rig_.view().columnView(ColumnID::names)->showInfo(0);
  QWidget* popover = rig_.view().popover();
  ASSERT_NE(popover, nullptr);
  rig_.quickLook.show("/home/me/a.txt");
  QMenu* menu = rig_.view().columnView(ColumnID::names)->rowMenu(0);

  struct Case {
    const char* what;
    QWidget* key;
    bool stays;
  };
  const Case cases[] = {
      {"the panel is key again", &rig_.panel(), true},
      {"the preview is key", rig_.quickLook.window(), true},
      {"the popover is key", popover, true},
      {"the row menu is open", menu, true},
      {"the menu button's menu is open", rig_.view().menu(), true},
      {"another window of ours", &settings, false},
      {"another application", nullptr, false},
  };
  for (const auto& c : cases) {
    rig_.controller.show();
    ws_.hidden_application = 0;
    ws_.key = c.key;
    rig_.controller.panelLostKey();
    EXPECT_EQ(shown(), c.stays) << c.what;
    EXPECT_EQ(monitors(), c.stays ? 1u : 0u) << c.what;
    EXPECT_EQ(ws_.hidden_application, 0) << c.what;
  }

  // A hidden panel stays hidden.
  rig_.controller.hide(false);
  rig_.controller.panelLostKey();
  EXPECT_FALSE(shown());
  EXPECT_EQ(monitors(), 0u);
  delete menu;
}

// Both ways of losing the focus are judged once the focus has settled, and
// only within the showing they happened in: X and Qt report a loss late,
// and a panel shown again at once must not be hidden by the loss of the
// showing before.
TEST_F(LauncherControllerTest, ALossIsJudgedOnceTheFocusSettlesAndOnlyInItsOwnShowing) {
  const auto resign = [&] {
    QEvent deactivate(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(&rig_.panel(), &deactivate);
  };
  const auto leave = [&] { ws_.deactivate(); };
  const auto show_again = [&] {
    rig_.controller.show();
    ws_.key = nullptr;  // the window manager has not given it the keyboard yet
  };
  struct Case {
    const char* what;
    std::function<void()> lose;
    std::function<void()> meanwhile;  // before the focus settles
    bool stays;
  };
  const Case cases[] = {
      {"the keyboard gone", resign, [] {}, false},
      {"the keyboard back", resign, [&] { ws_.key = &rig_.panel(); }, true},
      {"the application left", leave, [] {}, false},
      {"the application active again", leave, [&] { ws_.key = &rig_.panel(); }, true},
      {"the keyboard lost, then shown again", resign, show_again, true},
      {"the application left, then shown again", leave, show_again, true},
  };
  for (const auto& c : cases) {
    rig_.controller.show();
    ws_.key = nullptr;
    c.lose();
    rig_.clock.advance(LauncherController::kFocusSettle - std::chrono::milliseconds(1));
    EXPECT_TRUE(shown()) << c.what;
    c.meanwhile();
    rig_.clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(shown(), c.stays) << c.what;
    rig_.clock.advance(LauncherController::kFocusSettle);
    EXPECT_EQ(shown(), c.stays) << c.what;
  }
}

// Keys the launcher leaves go to the main menu, as in every other window:
// its own table first (Ctrl+C copies the selected path, not the field's
// text), the field's editing keys stay the field's, a command without an
// action passes the key on, and an input method that composes keeps all.
TEST_F(LauncherControllerTest, MainMenuKeysComeAfterTheLaunchersOwn) {
  std::vector<std::string> ran;
  for (const auto& [command, name] : {std::pair{Command::kOpenSettings, "settings"}, {Command::kQuit, "quit"},
                                      {Command::kOpenHelp, "help"}}) {
    rig_.commands.set(command, [&ran, name] { ran.push_back(name); });
  }
  struct Case {
    const char* what;
    int key;
    Qt::KeyboardModifiers modifiers;
    bool consumed;
    const char* runs;  // none: no command
  };
  const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
  const Case cases[] = {
      {"Ctrl+,", Qt::Key_Comma, ctrl, true, "settings"},
      {"Ctrl+Q", Qt::Key_Q, ctrl, true, "quit"},
      {"Ctrl+? as typed, with its Shift", Qt::Key_Question, ctrlShift, true, "help"},
      {"Ctrl+Shift+Q is not Ctrl+Q", Qt::Key_Q, ctrlShift, false, nullptr},
      {"Ctrl+C copies the selected path", Qt::Key_C, ctrl, true, nullptr},
      {"Ctrl+A selects the field's text", Qt::Key_A, ctrl, false, nullptr},
      {"Q alone is typed", Qt::Key_Q, Qt::NoModifier, false, nullptr},
  };
  showWithResults();
  for (const Case& c : cases) {
    ran.clear();
    EXPECT_EQ(rig_.controller.handle(c.key, c.modifiers), c.consumed) << c.what;
    EXPECT_EQ(ran, c.runs ? std::vector<std::string>{c.runs} : std::vector<std::string>{}) << c.what;
  }
  EXPECT_EQ(rig_.clipboard.texts, std::vector<std::string>{"/home/me/a.txt"});

  rig_.commands.set(Command::kOpenSettings, nullptr);  // this build has no settings window
  EXPECT_FALSE(rig_.controller.handle(Qt::Key_Comma, ctrl));

  QInputMethodEvent compose(QStringLiteral("ka"), {});
  QCoreApplication::sendEvent(rig_.view().field(), &compose);
  ran.clear();
  EXPECT_FALSE(rig_.controller.handle(Qt::Key_Q, ctrl));
  EXPECT_TRUE(ran.empty());
}

// The menu button carries the application menu's and the Help menu's
// entries exactly as the main menu has them, enabled as their commands are,
// and choosing one does what the main menu's does; and, as the tray's menu,
// the pause entry, so that no tray is needed to pause.
TEST_F(LauncherControllerTest, TheMenuButtonOffersTheMainMenusEntriesAndPause) {
  int settings = 0;
  rig_.commands.set(Command::kOpenSettings, [&] { ++settings; });
  SymbolButton* button = rig_.view().menuButton();
  ASSERT_NE(button, nullptr);
  EXPECT_FALSE(button->accessibleName().isEmpty());
  EXPECT_FALSE(button->toolTip().isEmpty());

  struct Shown {
    QString title;
    QKeySequence keys;
    bool enabled;
    bool operator==(const Shown&) const = default;
  };
  std::vector<Shown> expected;
  const std::vector<Submenu> model = mainMenuModel();
  for (const size_t at : {kApplicationMenu, kHelpMenu}) {
    if (!expected.empty()) expected.push_back({});
    for (const MenuEntry& entry : model[at].entries) {
      if (entry.kind == MenuEntry::Kind::kHide) {
        expected.push_back({"Pause Indexing", {}, false});  // no indexer in this rig's commands
        expected.push_back({});
      }
      const bool enabled = entry.kind != MenuEntry::Kind::kCommand || rig_.commands.available(entry.command);
      expected.push_back(entry.kind == MenuEntry::Kind::kSeparator ? Shown{} : Shown{entry.title, entry.keys, enabled});
    }
  }
  std::vector<Shown> shown;
  QAction* settingsEntry = nullptr;
  for (QAction* action : rig_.view().menu()->actions()) {
    shown.push_back(action->isSeparator() ? Shown{} : Shown{action->text(), action->shortcut(), action->isEnabled()});
    if (action->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_Comma)) settingsEntry = action;
  }
  EXPECT_EQ(shown, expected);
  ASSERT_NE(settingsEntry, nullptr);
  settingsEntry->trigger();
  EXPECT_EQ(settings, 1);

  QAction* help = rig_.view().menu()->actions().at(static_cast<qsizetype>(model[kApplicationMenu].entries.size() + 3));
  EXPECT_FALSE(help->isEnabled());
  rig_.commands.set(Command::kOpenHelp, [] {});  // the command comes later: its entry follows
  EXPECT_TRUE(help->isEnabled());
}

TEST_F(LauncherControllerTest, ThePauseEntrySaysWhatAClickWillDoWhenTheMenuOpens) {
  int toggles = 0;
  rig_.commands.set(Command::kTogglePause, [&] { ++toggles; });
  QMenu* menu = rig_.view().menu();
  QAction* pause = nullptr;
  for (QAction* action : menu->actions()) {
    if (action->text() == "Pause Indexing") pause = action;
  }
  ASSERT_NE(pause, nullptr);
  EXPECT_TRUE(pause->isEnabled());
  for (const bool paused : {true, false}) {
    rig_.indexer.setPausedByUser(paused);
    emit menu->aboutToShow();
    EXPECT_EQ(pause->text(), paused ? "Resume Indexing" : "Pause Indexing");
  }
  pause->trigger();
  EXPECT_EQ(toggles, 1);
}

// Keyboard users reach the menu without a menu bar: F10 opens it from the
// field, and Tab moves to the button, where Return (or Space) opens it.
TEST_F(LauncherControllerTest, F10AndTabReachTheMenuButtonsMenu) {
  showWithResults();
  QMenu* menu = rig_.view().menu();
  SymbolButton* button = rig_.view().menuButton();
  EXPECT_TRUE(rig_.controller.handle(Qt::Key_F10, Qt::NoModifier));
  EXPECT_TRUE(menu->isVisible());
  menu->hide();
  EXPECT_FALSE(rig_.controller.handle(Qt::Key_F10, Qt::ShiftModifier));
  EXPECT_FALSE(menu->isVisible());

  EXPECT_TRUE(button->focusPolicy() & Qt::TabFocus);
  rig_.view().field()->setFocus();
  QTest::keyClick(rig_.view().field(), Qt::Key_Tab);
  ASSERT_EQ(rig_.panel().focusWidget(), button);
  EXPECT_TRUE(rig_.controller.handle(Qt::Key_Return, Qt::NoModifier));
  EXPECT_TRUE(menu->isVisible());
  EXPECT_TRUE(rig_.workspace.requests.empty()) << "Return opened the selected row instead";
  menu->hide();
  QTest::keyClick(button, Qt::Key_Space);
  EXPECT_TRUE(menu->isVisible());
  menu->hide();
}

TEST_F(LauncherControllerTest, LeavingTheApplicationHidesThePanelEvenWhenThePreviewHadTheKeyboard) {
  showWithResults();
  rig_.controller.handle(Qt::Key_Y, Qt::ControlModifier);
  ws_.key = rig_.quickLook.window();
  rig_.controller.panelLostKey();
  ASSERT_TRUE(shown());

  ws_.deactivate();
  rig_.clock.advance(LauncherController::kFocusSettle);
  EXPECT_FALSE(shown());
  EXPECT_FALSE(rig_.quickLook.isVisible());
  EXPECT_EQ(monitors(), 0u);
  EXPECT_EQ(ws_.hidden_application, 0);

  ws_.deactivate();  // already hidden: nothing
  rig_.clock.advance(LauncherController::kFocusSettle);
  EXPECT_FALSE(shown());
}

TEST_F(LauncherControllerTest, QuickLookToggle) {
  rig_.controller.show();
  EXPECT_TRUE(rig_.controller.handle(Qt::Key_Y, Qt::ControlModifier));  // nothing selected: swallowed
  EXPECT_EQ(rig_.quickLook.window(), nullptr);

  rig_.search("a");
  rig_.model.moveRow(1);
  EXPECT_TRUE(rig_.controller.handle(Qt::Key_Y, Qt::ControlModifier));
  EXPECT_TRUE(rig_.quickLook.isVisible());
  EXPECT_EQ(rig_.quickLook.url(), "/home/me/b.txt");
  EXPECT_TRUE(rig_.controller.handle(Qt::Key_Y, Qt::ControlModifier));
  EXPECT_FALSE(rig_.quickLook.isVisible());
  EXPECT_TRUE(shown());

  // The row menu's entry toggles the same way, for its own row.
  QMenu* menu = rig_.view().columnView(ColumnID::names)->rowMenu(0);
  for (QAction* action : menu->actions()) {
    if (action->text() == "Quick Look") action->trigger();
  }
  EXPECT_TRUE(rig_.quickLook.isVisible());
  EXPECT_EQ(rig_.quickLook.url(), "/home/me/a.txt");
  delete menu;
}

// What the window says of each failure, and which of its buttons can help.
TEST_F(LauncherControllerTest, AnOpenThatComesToNothingIsSaid) {
  using Kind = OpenFailure::Kind;
  const std::vector<AppChoice> others{{"org.example.Unpack.desktop", "Unpack"}};
  const QString noZs = "Nothing on this computer opens files of the type ZS archive (application/x-zs).";
  struct Case {
    OpenFailure failure;
    QString headline, details;  // the first line of the details
    bool openWith, reveal;
  };
  const Case cases[] = {
      {{.kind = Kind::kNoApplication, .path = "/home/me/a.zs", .contentType = "application/x-zs",
        .typeName = "ZS archive", .openWith = others},
       "No application can open “a.zs”.", noZs, true, true},
      {{.kind = Kind::kNoApplication, .path = "/home/me/a.zs", .contentType = "application/x-zs",
        .typeName = "ZS archive"},
       "No application can open “a.zs”.", noZs, false, true},
      {{.kind = Kind::kNoApplication, .path = "/home/me/photos", .contentType = "inode/directory",
        .typeName = "Folder"},
       "No file manager is installed to open “photos”.", "", false, false},
      {{.kind = Kind::kNoFileManager, .path = "/home/me/Documents/a.txt"},
       "No file manager is installed to show “a.txt”.", "", false, false},
      {{.kind = Kind::kNoApplication, .path = "/home/me/blob", .contentType = "application/octet-stream",
        .typeName = "unknown"},
       "No application can open “blob”.", "The type of this file is not known.", false, true},
      {{.kind = Kind::kGone, .path = "/home/me/a.txt"},
       "“a.txt” is no longer there.", "It was moved or deleted after it was listed.", false, false},
      {{.kind = Kind::kOpenerDidNotStart, .path = "/home/me/<b>x.txt", .contentType = "text/plain",
        .typeName = "plain text document", .application = "Editor",
        .error = "Unable to find terminal required for application", .openWith = others},
       "“<b>x.txt” could not be opened.", "Editor did not start: Unable to find terminal required for application",
       true, true},
      {{.kind = Kind::kApplicationDidNotStart, .path = "/usr/share/applications/gone.desktop", .application = "Gone"},
       "Gone could not be started.", "Its program is not installed.", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.headline.toStdString());
    rig_.workspace.fail(c.failure);
    OpenFailureDialog* said = rig_.controller.openFailure();
    ASSERT_NE(said, nullptr);
    EXPECT_TRUE(said->isVisible());
    EXPECT_EQ(said->windowTitle(), "Ferrow");
    EXPECT_EQ(said->findChild<QLabel*>("headline")->text(), c.headline);
    EXPECT_EQ(said->findChild<QLabel*>("details")->text().section('\n', 0, 0), c.details);
    EXPECT_EQ(said->findChild<QPushButton*>("openWith") != nullptr, c.openWith);
    EXPECT_EQ(said->findChild<QPushButton*>("reveal") != nullptr, c.reveal);
    if (c.reveal) {
      EXPECT_EQ(said->findChild<QPushButton*>("reveal")->text(), "Reveal in File Manager");  // as the row menu says
    }
    if (&c == &cases[0]) testing::keepArtefact(*said, "open_failure");
  }
}

// Return on a file nothing opens: the panel goes, as after every open, and
// the window that says so offers the row menu's applications and the file
// manager; a later failure replaces it.
TEST_F(LauncherControllerTest, TheWindowOfAFailedOpenOffersOpenWithAndTheFileManager) {
  using Kind = FakeWorkspace::Kind;
  const auto settle = [] { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); };
  const OpenFailure failure{.kind = OpenFailure::Kind::kNoApplication,
                            .path = "/home/me/a.txt",
                            .contentType = "text/plain",
                            .typeName = "plain text document",
                            .openWith = {{"org.example.Unpack.desktop", "Unpack & Co"}}};
  showWithResults();
  rig_.model.openSelected();
  EXPECT_FALSE(shown());
  EXPECT_EQ(rig_.controller.openFailure(), nullptr);

  rig_.workspace.fail(failure);
  QPointer<OpenFailureDialog> first = rig_.controller.openFailure();
  QMenu* menu = first->findChild<QPushButton*>("openWith")->menu();
  ASSERT_EQ(menu->actions().size(), 1);
  EXPECT_EQ(menu->actions()[0]->text(), "Unpack && Co");  // shown as "Unpack & Co"
  menu->actions()[0]->trigger();
  EXPECT_EQ(rig_.workspace.requests.back(),
            (FakeWorkspace::Request{Kind::kOpenWith, "/home/me/a.txt", "org.example.Unpack.desktop"}));
  settle();
  EXPECT_EQ(first, nullptr);

  rig_.workspace.fail(failure);
  first = rig_.controller.openFailure();
  rig_.workspace.fail(failure);
  settle();
  EXPECT_EQ(first, nullptr);
  ASSERT_NE(rig_.controller.openFailure(), nullptr);
  rig_.controller.openFailure()->findChild<QPushButton*>("reveal")->click();
  EXPECT_EQ(rig_.workspace.requests.back(), (FakeWorkspace::Request{Kind::kReveal, "/home/me/a.txt", {}}));
  settle();
  EXPECT_EQ(rig_.controller.openFailure(), nullptr);
}

// Return on a result that went away after it was listed: the panel stays,
// the row goes from every column, and the status line says why; Return then
// opens the row that took its place. An application whose desktop entry
// was removed is no longer installed.
TEST_F(LauncherControllerTest, ReturnOnAResultNoLongerThereDropsItsRowAndSaysSo) {
  SearchHit editor = hitAt("/home/me/.local/share/applications/editor.desktop");
  editor.name = "Editor";
  rig_.backend->apps = answer({editor});
  rig_.backend->contents = answer({hitAt("/home/me/a.txt", "a line")});
  showWithResults();
  rig_.model.select(ColumnID::names, 0);
  QLabel* status = rig_.view().statusLabel();
  rig_.workspace.missing = {"/home/me/a.txt", editor.path};

  EXPECT_TRUE(rig_.controller.handle(Qt::Key_Return, {}));
  EXPECT_TRUE(shown());
  EXPECT_TRUE(rig_.workspace.requests.empty());
  EXPECT_EQ(status->text(), "“a.txt” is no longer there");
  ASSERT_EQ(rig_.model.column(ColumnID::names).items.size(), 1u);
  EXPECT_EQ(rig_.model.column(ColumnID::names).items[0].path, "/home/me/b.txt");
  EXPECT_EQ(rig_.model.column(ColumnID::names).total, 1);
  EXPECT_TRUE(rig_.model.column(ColumnID::contents).items.empty());
  testing::keepArtefact(rig_.panel(), "panel-result-gone");

  EXPECT_TRUE(rig_.controller.handle(Qt::Key_Return, {}));
  EXPECT_EQ(rig_.workspace.requests, (std::vector<FakeWorkspace::Request>{
                                         {FakeWorkspace::Kind::kOpenPath, "/home/me/b.txt", {}}}));
  EXPECT_FALSE(shown());

  rig_.controller.show();
  EXPECT_EQ(status->text(), "") << "a notice lasts until the panel is shown again";
  rig_.search("e");
  rig_.model.select(ColumnID::apps, 0);
  rig_.controller.handle(Qt::Key_Return, {});
  EXPECT_TRUE(shown());
  EXPECT_EQ(status->text(), "“Editor” is no longer installed");
  EXPECT_TRUE(rig_.model.column(ColumnID::apps).items.empty());
  rig_.search("ed");
  EXPECT_EQ(status->text(), "Search complete");
}

// Ctrl+C copies the selected row's path, says so, and is among the keys the
// footer lists; the notice goes with the next selection.
TEST_F(LauncherControllerTest, CopyPathSaysThePathWasCopied) {
  showWithResults();
  EXPECT_TRUE(rig_.view().hintsLabel()->text().contains("Ctrl+C Copy Path"));
  EXPECT_TRUE(rig_.controller.handle(Qt::Key_C, Qt::ControlModifier));
  EXPECT_EQ(rig_.clipboard.texts, std::vector<std::string>{"/home/me/a.txt"});
  EXPECT_TRUE(shown());
  EXPECT_EQ(rig_.view().statusLabel()->text(), "Path copied");
  rig_.controller.handle(Qt::Key_Down, {});
  EXPECT_EQ(rig_.view().statusLabel()->text(), "Search complete");
}

TEST_F(LauncherControllerTest, CallbacksOfAControllerThatIsGoneDoNothing) {
  testing::FakeWindowSystem ws;
  {
    LauncherController gone(rig_.model, rig_.indexer, {rig_.main, ws, rig_.quickLook, rig_.icons, rig_.workspace, "/"});
    gone.show();
  }
  rig_.model.onDismiss();
  rig_.model.onQuickLook("/home/me/a.txt");
  EXPECT_FALSE(rig_.quickLook.isVisible());
  rig_.workspace.fail({.path = "/home/me/a.txt"});
  EXPECT_EQ(rig_.controller.openFailure(), nullptr);
}

}  // namespace
}  // namespace ferrow::app
