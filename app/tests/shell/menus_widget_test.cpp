/*
 * Compares the tray icon's menu and the windows' menu bars with the exact entries, keys and
 * enabled states a user would see. Both menus draw on a shared set of commands: a test puts
 * callbacks into it, triggers entries or sends keys, and then looks at what ran. Setting a command
 * to null takes it away again, and its entries have to turn disabled. The tests of focus, closing
 * and minimizing need a shown, active window, so they wait for activation before they trigger
 * anything.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <map>

#include "app/shell/app_icon.h"
#include "app/shell/hot_key_config.h"
#include "app/shell/main_menu.h"
#include "app/shell/status_menu.h"
#include "app/windows/build_info.h"
#include "app/tests/support/fake_tray.h"

namespace ferrow::app {
namespace {

// An entry as the user sees it: "-" for a separator, else its title, and
// its keys in portable text ("" for none) and whether it is enabled.
struct Seen {
  QString title;
  QString keys;
  bool enabled = true;
  // Compares all three fields, so a list differs as soon as one title, key or enabled state does.
  bool operator==(const Seen&) const = default;
};

// gtest finds this printer through the namespace of Seen and uses it when a comparison fails.
// Without it the failure would not show the entries in readable form.
void PrintTo(const Seen& s, std::ostream* os) {
  *os << '"' << s.title.toStdString() << "\" [" << s.keys.toStdString() << "]"
      << (s.enabled ? "" : " disabled");
}

// Keeps the menu's own order, separators included, so comparing two lists checks the order of the
// entries too.
std::vector<Seen> seen(const QMenu* menu) {
  std::vector<Seen> out;
  for (QAction* a : menu->actions()) {
    if (a->isSeparator()) {
      // A separator is written down as enabled whatever its action says, so expected lists can use
      // the same row for each one.
      out.push_back({"-", "", true});
    } else {
      // Portable text stays the same across platforms and languages, as in "Ctrl+,", where native
      // text could differ.
      out.push_back({a->text(), a->shortcut().toString(QKeySequence::PortableText), a->isEnabled()});
    }
  }
  return out;
}

// The commands the application itself carries out from the start; the
// windows' commands come with their windows.
void setApplicationCommands(Commands& commands, std::vector<Command>* ran) {
  // Commands left out here, such as kOpenSettings, have no callback, which is why their entries
  // are expected to be disabled.
  for (Command c : {Command::kOpenLauncher, Command::kTogglePause, Command::kQuit, Command::kQuitCompletely}) {
    // The command is captured by value because the loop variable changes. The list is reached
    // through the caller's pointer and has to outlive the callbacks.
    commands.set(c, [ran, c] { ran->push_back(c); });
  }
}

// The order of the fields matters: the status menu takes the commands and a closure over the
// titles, so both are built before it and destroyed after it.
struct StatusMenuTest : ::testing::Test {
  Commands commands;
  std::vector<Command> ran;
  StatusMenu::Titles titles{HotKeyConfig{49, kControlKeyMask | kAltKeyMask}.displayString(), true, false};
  // The closure reads the field anew at each call, so a test can assign new titles and have the
  // menu pick them up later.
  StatusMenu status{commands, [this] { return titles; }};

  // Runs after the status menu was built, so the enabled entries below also show that a command
  // set later reaches an existing menu.
  void SetUp() override { setApplicationCommands(commands, &ran); }
};

TEST_F(StatusMenuTest, ThirteenEntriesInOrderWithTheirTitlesKeysAndStates) {
  const std::vector<Seen> expected = {
      {"Open Ferrow  (Ctrl+Alt+Space)", "", true},
      {"-", "", true},
      {QString::fromUtf8("Check for Updates…"), "", false},
      {QString::fromUtf8("Settings…"), "Ctrl+,", false},
      {QString::fromUtf8("Replace Desktop Search…"), "", false},
      {"Help", "", false},
      {QString::fromUtf8("Diagnostics…"), "", false},
      {QString::fromUtf8("Send Feedback…"), "", false},
      {"-", "", true},
      {"Pause Indexing", "", true},
      {"-", "", true},
      {"Quit Ferrow", "Ctrl+Q", true},
      {"Quit Ferrow Completely", "", true},
  };
  // The menu was not opened before this, so the title with the shortcut has to be right from
  // construction on.
  EXPECT_EQ(seen(status.menu()), expected);
}

TEST_F(StatusMenuTest, TheChangingTitlesFollowTheStateWhenTheMenuOpens) {
  struct Case {
    bool registered;
    bool paused;
    const char* open;
    const char* pause;
  };
  const Case cases[] = {
      {true, false, "Open Ferrow  (Ctrl+Shift+K)", "Pause Indexing"},
      {false, false, "Open Ferrow  (Ctrl+Shift+K unavailable)", "Pause Indexing"},
      {true, true, "Open Ferrow  (Ctrl+Shift+K)", "Resume Indexing"},
  };
  for (const auto& c : cases) {
    // Assigned after the menu was built. Position 40 with Ctrl and Shift reads "Ctrl+Shift+K", and
    // an unregistered shortcut adds " unavailable" to it.
    titles = {HotKeyConfig{40, kControlKeyMask | kShiftKeyMask}.displayString(), c.registered, c.paused};
    // popup() returns at once, unlike exec(), so the titles can be read while the menu is open.
    // Hiding it afterwards makes the next case a new opening.
    status.menu()->popup(QPoint(0, 0));
    EXPECT_EQ(status.openItem()->text(), QString::fromUtf8(c.open));
    EXPECT_EQ(status.pauseItem()->text(), QString::fromUtf8(c.pause));
    status.menu()->hide();
  }
}

TEST_F(StatusMenuTest, EntriesRunTheirCommandsAndFollowWhetherOneIsThere) {
  status.openItem()->trigger();
  status.pauseItem()->trigger();
  EXPECT_EQ(ran, (std::vector<Command>{Command::kOpenLauncher, Command::kTogglePause}));

  // Index 3 is the settings entry: the open entry is 0, the separator 1 and the update check 2.
  QAction* settings = status.menu()->actions().at(3);
  bool opened = false;
  commands.set(Command::kOpenSettings, [&] { opened = true; });  // the settings window arrives
  EXPECT_TRUE(settings->isEnabled());
  settings->trigger();
  EXPECT_TRUE(opened);
  // Null removes the command, and the same entry must go back to disabled without the menu being
  // rebuilt.
  commands.set(Command::kOpenSettings, nullptr);
  EXPECT_FALSE(settings->isEnabled());
}

TEST_F(StatusMenuTest, TheTrayGetsTheIconWithItsToolTipAndThisMenu) {
  testing::FakeTray tray;
  status.attach(tray);
  // QIcon has no equality operator, so the two icons are compared by the pixels they draw at one
  // size.
  EXPECT_EQ(tray.icon.pixmap(20, 18).toImage(), appIcon().pixmap(20, 18).toImage());
  EXPECT_EQ(tray.tool_tip, "Ferrow");
  // Compares pointers: the tray must get this very menu, since a copy would not follow later
  // changes.
  EXPECT_EQ(tray.menu, status.menu());
}

TEST(SystemTrayTest, OffscreenThereIsNoTrayAndInstallingIsHarmless) {
  auto tray = makeSystemTray();
  EXPECT_FALSE(tray->available());
  QMenu menu;
  // No expectation follows; the test passes if the call returns with a null icon and no tray to
  // show it.
  tray->install(QIcon(), "Ferrow", &menu);
}

// The map sorts by title and loses the order of the menus on the bar, so the order is checked
// separately.
std::map<QString, std::vector<Seen>> menusOf(const QMenuBar* bar) {
  std::map<QString, std::vector<Seen>> out;
  for (QAction* a : bar->actions()) out[a->text()] = seen(a->menu());
  return out;
}

struct MainMenuTest : ::testing::Test {
  Commands commands;
  std::vector<Command> ran;
  void SetUp() override { setApplicationCommands(commands, &ran); }
};

// About, Hide, the Edit entries and the Window entries are expected to be enabled although no
// command was set for them; they work without the command set.
TEST_F(MainMenuTest, FourMenusWithTheirEntriesAndCtrlKeys) {
  QWidget window;
  QMenuBar* bar = buildMenuBar(commands, &window);
  QStringList order;
  for (QAction* a : bar->actions()) order << a->text();
  EXPECT_EQ(order, (QStringList{"Ferrow", "Edit", "Window", "Help"}));
  const auto menus = menusOf(bar);
  // at() throws for a missing title, where operator[] would add an empty list.
  EXPECT_EQ(menus.at("Ferrow"), (std::vector<Seen>{
                                    {"About Ferrow", "", true},
                                    {"-", "", true},
                                    {QString::fromUtf8("Check for Updates…"), "", false},
                                    {QString::fromUtf8("Settings…"), "Ctrl+,", false},
                                    {QString::fromUtf8("Replace Desktop Search…"), "", false},
                                    {"-", "", true},
                                    {"Hide Ferrow", "Ctrl+H", true},
                                    {"-", "", true},
                                    {"Quit Ferrow", "Ctrl+Q", true},
                                }));
  EXPECT_EQ(menus.at("Edit"), (std::vector<Seen>{
                                  {"Undo", "Ctrl+Z", true},
                                  {"Redo", "Ctrl+Shift+Z", true},
                                  {"-", "", true},
                                  {"Cut", "Ctrl+X", true},
                                  {"Copy", "Ctrl+C", true},
                                  {"Paste", "Ctrl+V", true},
                                  {"Select All", "Ctrl+A", true},
                              }));
  EXPECT_EQ(menus.at("Window"), (std::vector<Seen>{{"Close", "Ctrl+W", true}, {"Minimize", "Ctrl+M", true}}));
  EXPECT_EQ(menus.at("Help"), (std::vector<Seen>{
                                  {"Ferrow Help", "Ctrl+?", false},
                                  {QString::fromUtf8("Diagnostics…"), "", false},
                                  {QString::fromUtf8("Send Feedback…"), "", false},
                                  {"-", "", true},
                                  {QString::fromUtf8("PARLO Messenger…"), "", false},
                              }));
}

TEST_F(MainMenuTest, AboutNamesTheVersion) {
  // Every text contains the empty string, so with an empty version the last check would prove
  // nothing.
  ASSERT_FALSE(appVersion().isEmpty());
  QWidget window;
  QMenuBar* bar = buildMenuBar(commands, &window);
  QString said;
  // The box is modal: read and closed from inside its own loop.
  QTimer::singleShot(0, [&said] {
    // If no message box is up, the text stays empty and the checks at the end fail.
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      said = box->text();
      // Ends the box's loop; until then trigger() below does not return.
      box->accept();
    }
  });
  bar->actions().front()->menu()->actions().front()->trigger();  // "About Ferrow"
  EXPECT_TRUE(said.startsWith("Ferrow ")) << said.toStdString();
  EXPECT_TRUE(said.contains(appVersion())) << said.toStdString();
}

// A titled window as the settings, help, diagnostics and onboarding windows
// are: its own menu bar over its content.
struct TitledWindow {
  QWidget window;
  // Has no parent yet; adding it to the layout hands it to the window, which then deletes it. The
  // label is owned the same way.
  QLineEdit* field = new QLineEdit("hello");
  QLabel* label = new QLabel("label");
  QMenuBar* bar;
  // The window is declared before the bar, so it already exists when it is passed on as the bar's
  // parent.
  explicit TitledWindow(Commands& commands) : bar(buildMenuBar(commands, &window)) {
    auto* layout = new QVBoxLayout(&window);
    layout->setMenuBar(bar);
    layout->addWidget(field);
    // A label takes no focus by default, and the Edit test has to move the focus to it.
    label->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(label);
    window.show();
    QApplication::setActiveWindow(&window);
    // Shortcuts and focus need an active window. gtest's ASSERT macros cannot stand in a
    // constructor, hence EXPECT.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
  }
  // Looks up an entry by the full titles of its menu and itself, and gives null when either is not
  // found.
  QAction* entry(const QString& menu, const QString& title) {
    for (QAction* m : bar->actions()) {
      if (m->text() != menu) continue;
      for (QAction* a : m->menu()->actions()) {
        if (a->text() == title) return a;
      }
    }
    return nullptr;
  }
};

TEST_F(MainMenuTest, CtrlKeysOfEachWindowsBarReachTheCommands) {
  bool settings = false, help = false;
  commands.set(Command::kOpenSettings, [&] { settings = true; });
  commands.set(Command::kOpenHelp, [&] { help = true; });
  // Both bars carry the same keys. The second window is activated last, so it is the one that gets
  // them.
  TitledWindow one(commands), two(commands);
  QTest::keyClick(&two.window, Qt::Key_Q, Qt::ControlModifier);
  QTest::keyClick(&two.window, Qt::Key_Comma, Qt::ControlModifier);
  QTest::keyClick(&two.window, Qt::Key_Question, Qt::ControlModifier);
  // Exactly one run, although each of the two bars has a Quit entry with Ctrl+Q.
  EXPECT_EQ(ran, std::vector<Command>{Command::kQuit});
  EXPECT_TRUE(settings);
  EXPECT_TRUE(help);
  // One change to the shared commands has to disable the entry in both bars.
  commands.set(Command::kOpenHelp, nullptr);
  EXPECT_FALSE(one.entry("Help", "Ferrow Help")->isEnabled());
  EXPECT_FALSE(two.entry("Help", "Ferrow Help")->isEnabled());
}

TEST_F(MainMenuTest, EditEntriesGoToTheFocusedWidgetAndSkipOthers) {
  TitledWindow w(commands);
  w.field->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.field->hasFocus(); }));
  w.entry("Edit", "Select All")->trigger();
  EXPECT_EQ(w.field->selectedText(), "hello");
  w.entry("Edit", "Cut")->trigger();
  // Cut empties the field because the step before selected all of its text; Undo then has
  // something to bring back.
  EXPECT_EQ(w.field->text(), "");
  w.entry("Edit", "Undo")->trigger();
  EXPECT_EQ(w.field->text(), "hello");

  w.label->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.label->hasFocus(); }));
  w.entry("Edit", "Paste")->trigger();  // a label has nothing to paste into
  EXPECT_EQ(w.field->text(), "hello");
}

TEST_F(MainMenuTest, CloseAndMinimizeActOnTheActiveWindow) {
  TitledWindow w(commands);
  w.entry("Window", "Minimize")->trigger();
  EXPECT_TRUE(w.window.isMinimized());
  w.window.showNormal();
  // Close acts on the active window, so the restored window has to be active again before the
  // entry is triggered.
  QApplication::setActiveWindow(&w.window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
  w.entry("Window", "Close")->trigger();
  EXPECT_FALSE(w.window.isVisible());
}

}  // namespace
}  // namespace ferrow::app
