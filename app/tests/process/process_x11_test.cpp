// The whole application as a user runs it, from the first run to the end:
// the welcome, the hot key and the panel, the main menu without a tray, and
// the end on a signal. The harness (process_harness.h) says how.
#include "app/tests/process/process_harness.h"

namespace ferrow::app::process {
namespace {

TEST_F(ProcessTest, EachQuitSignalEndsTheProcessWithStatusZeroAndTheIndexClosed) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    UserFolders user;  // a new index each time, so its file says this start launched
    ChildProcess ferrow = startFerrow();
    ASSERT_TRUE(launched(ferrow, user));
    ferrow.signal(signal);
    EXPECT_EQ(ferrow.waitForExit(kEndTimeout), 0);
    // A closed engine leaves no write-ahead log behind.
    EXPECT_FALSE(fs::exists(user.index().string() + "-wal"));
  }
}

TEST_F(ProcessTest, AFirstRunIndexesOnlyOnceTheWelcomeIsAnsweredAndARelaunchRunsNoNewFullScan) {
  ChildProcess ferrow = startFerrow();
  ASSERT_TRUE(onboardingShown(ferrow));
  screenshot("first-run-welcome");
  EXPECT_FALSE(scanRecorded(user)) << "a scan ran before the welcome was answered";
  EXPECT_TRUE(eventually([] { return shows(accessibleTree(), "push button", "Get Started"); },
                         kStartTimeout));

  focusWindow(kWelcome);
  key("Return");  // "Get Started"
  ASSERT_TRUE(eventually([&] { return scanRecorded(user); }, kIndexTimeout));
  EXPECT_TRUE(Index(user.index()).holds("harbour-plan.txt"));
  EXPECT_TRUE(eventually([&] { return !windowShown(kWelcome); }, kStartTimeout));
  screenshot("first-run-indexed");
  endWithSigterm(ferrow);

  // A sentinel in place of the scan's time: only a new full scan replaces it.
  const std::string sentinel = "2000-01-01T00:00:00Z";
  Index(user.index(), /*writable=*/true).setMeta("last_scan_complete", sentinel);
  ferrow = startFerrow();
  ASSERT_TRUE(launched(ferrow, user));
  // The indexer runs: a file made now reaches the index through its streams.
  user.write("Documents/after-restart.txt", "written while Ferrow ran again\n");
  EXPECT_TRUE(eventually([&] { return Index(user.index()).holds("after-restart.txt"); }, kIndexTimeout));
  EXPECT_EQ(Index(user.index()).meta("last_scan_complete"), sentinel);
  EXPECT_FALSE(windowShown(kWelcome));
  endWithSigterm(ferrow);
}

TEST_F(ProcessTest, WithoutATrayCtrlQInTheWelcomeEndsTheProcessAndTheNextStartWelcomesAgain) {
  ChildProcess ferrow = startFerrow();
  ASSERT_TRUE(onboardingShown(ferrow));
  focusWindow(kWelcome);
  key("ctrl+q");
  EXPECT_EQ(ferrow.waitForExit(kEndTimeout), 0);
  EXPECT_FALSE(scanRecorded(user)) << "quitting answered the welcome";

  ferrow = startFerrow();
  EXPECT_TRUE(onboardingShown(ferrow));
  screenshot("welcome-again");
  endWithSigterm(ferrow);
}

TEST_F(ProcessTest, TheWelcomesMenuBarReachesTheSettingsAndHelpWindows) {
  ChildProcess ferrow = startFerrow();
  ASSERT_TRUE(onboardingShown(ferrow));
  const std::pair<const char*, const char*> cases[] = {
      {"ctrl+comma", "Ferrow Settings"},
      {"ctrl+question", "Ferrow Help"},
  };
  for (const auto& [keys, title] : cases) {
    SCOPED_TRACE(keys);
    focusWindow(kWelcome);
    key(keys);
    EXPECT_TRUE(eventually([&] { return windowShown(title); }, kStartTimeout));
  }
  screenshot("settings-and-help");
  endWithSigterm(ferrow);
}

TEST_F(ProcessTest, TheHotKeyShowsThePanelThatFindsFilesByNameAndByContentsAndASecondLaunchBringsItBack) {
  // Roots beside the home folder, and one inside it.
  const fs::path away = user.beside("Boats/fleet/logs");
  user.welcomeDone({user.beside("Shared"), user.home() / "Projects/work", away});
  user.write("Documents/harbour-tides.txt", "High water at the north pier.\n");
  user.write("Documents/regatta-notes.txt", "Crews and boats.\n");
  user.write("Projects/work/mooring-draft.txt", "Draft.\n");
  fs::create_directories(user.beside("Shared"));
  std::ofstream(user.beside("Shared") / "regatta-results.txt") << "First: the Heron.\n";
  fs::create_directories(away);
  std::ofstream(away / "logbook-spring.txt") << "Calm.\n";
  // Started as at login: a start by the user would show the panel itself.
  ChildProcess ferrow({FERROW_EXE, "--at-login"});
  ASSERT_TRUE(launched(ferrow, user));
  ASSERT_TRUE(eventually([&] { return scanRecorded(user) && Index(user.index()).contentsDone(); }, kIndexTimeout));

  key("ctrl+alt+space");
  ASSERT_TRUE(eventually([&] { return panelShown(ferrow); }, kStartTimeout)) << "the hot key showed nothing";
  ASSERT_TRUE(eventually([&] { return activeWindowPid() == ferrow.pid(); }, kStartTimeout))
      << "the window manager did not make the panel the active window";
  type("harbour");
  Tree shown;
  EXPECT_TRUE(eventually(
      [&] {
        shown = accessibleTree();
        return columnLists(shown, "File names", "harbour-plan.txt") &&
               columnLists(shown, "File names", "harbour-tides.txt");
      },
      kStartTimeout));
  screenshot("panel-file-names");

  // As a screen reader reads it: the columns in the order shown, and after
  // each arrow key the row it moved to, the one Return opens.
  EXPECT_EQ(resultLists(shown), (std::vector<std::string>{"Applications", "File names", "File contents"}));
  std::optional<Selected> after_down, after_up;
  key("Down");
  EXPECT_TRUE(fileNameSelectedAt(1, after_down)) << "the down arrow moved nothing a screen reader reads";
  key("Down");  // the last row: it stays
  key("Up");
  EXPECT_TRUE(fileNameSelectedAt(0, after_up)) << "the up arrow moved nothing a screen reader reads";
  if (after_down && after_up) {
    EXPECT_EQ(std::set<std::string>({after_down->row, after_up->row}),
              (std::set<std::string>{"harbour-plan.txt", "harbour-tides.txt"}));
  }

  key("ctrl+a");
  type("quartermaster");  // only inside the document
  EXPECT_TRUE(eventually([] { return columnLists(accessibleTree(), "File contents", "harbour-plan.txt"); },
                         kStartTimeout));
  screenshot("panel-file-contents");

  // A folder indexed beside the home folder is deleted: its files leave the
  // launcher while the home folder's stay.
  key("ctrl+a");
  type("regatta");
  EXPECT_TRUE(eventually([] { return columnLists(accessibleTree(), "File names", "regatta-results.txt"); },
                         kStartTimeout));
  fs::remove_all(user.beside("Shared"));
  EXPECT_TRUE(eventually([&] { return !Index(user.index()).holds("regatta-results.txt"); }, kIndexTimeout));
  key("ctrl+a");
  type("regatta");
  EXPECT_TRUE(eventually(
      [] {
        const Tree tree = accessibleTree();
        return columnLists(tree, "File names", "regatta-notes.txt") &&
               !columnLists(tree, "File names", "regatta-results.txt");
      },
      kStartTimeout));
  screenshot("panel-after-a-root-is-deleted");

  // The root inside the home folder, under a renamed folder and then moved
  // on its own, is followed: what is made there is found, what is deleted
  // goes.
  fs::rename(user.home() / "Projects", user.home() / "Projects-old");
  user.write("Projects-old/work/mooring-final.txt", "Final.\n");
  EXPECT_TRUE(eventually([&] { return Index(user.index()).holds("mooring-final.txt"); }, kIndexTimeout));
  fs::remove(user.home() / "Projects-old/work/mooring-draft.txt");
  EXPECT_TRUE(eventually([&] { return !Index(user.index()).holds("mooring-draft.txt"); }, kIndexTimeout));
  fs::rename(user.home() / "Projects-old/work", user.home() / "work2");
  user.write("work2/mooring-moved.txt", "Moved.\n");
  EXPECT_TRUE(eventually([&] { return Index(user.index()).holds("mooring-moved.txt"); }, kIndexTimeout));

  // The root beside the home folder whose folder above is renamed goes with
  // its files; made again there, it is read and followed.
  fs::rename(user.beside("Boats/fleet"), user.beside("Boats/fleet-sold"));
  EXPECT_TRUE(eventually([&] { return !Index(user.index()).holds("logbook-spring.txt"); }, kIndexTimeout));
  fs::create_directories(away);
  std::ofstream(away / "logbook-summer.txt") << "Squalls.\n";
  EXPECT_TRUE(eventually([&] { return Index(user.index()).holds("logbook-summer.txt"); }, kIndexTimeout));
  std::ofstream(away / "logbook-autumn.txt") << "Fog.\n";
  EXPECT_TRUE(eventually([&] { return Index(user.index()).holds("logbook-autumn.txt"); }, kIndexTimeout));

  key("Escape");
  ASSERT_TRUE(eventually([&] { return !panelShown(ferrow); }, kStartTimeout));
  ChildProcess second = startFerrow();
  EXPECT_EQ(second.waitForExit(kStartTimeout), 0);
  EXPECT_TRUE(eventually([&] { return panelShown(ferrow) && activeWindowPid() == ferrow.pid(); }, kStartTimeout))
      << "the second launch did not bring the panel up";
  screenshot("panel-after-second-launch");

  // A panel that starts late at log-in brings a tray: Ferrow's icon and menu
  // go there, and from then on Quit hides Ferrow into it.
  testing::StatusNotifierHost tray;
  ASSERT_TRUE(eventually([&] { return !tray.menus().empty(); }, kStartTimeout)) << "no item came to the tray";
  EXPECT_TRUE(tray.menus().front().starts_with("Open Ferrow  (Ctrl+Alt+Space)|")) << tray.menus().front();
  key("ctrl+q");
  EXPECT_TRUE(eventually([&] { return !panelShown(ferrow); }, kStartTimeout));
  EXPECT_FALSE(ferrow.waitForExit(0ms).has_value()) << "Quit ended Ferrow although a tray holds it";
  endWithSigterm(ferrow);
}

// Shows the launcher with its shortcut and waits until it has the keyboard.
bool openLauncher(const ChildProcess& ferrow) {
  key("ctrl+alt+space");
  return eventually([&] { return windowShown("Ferrow") && activeWindowPid() == ferrow.pid(); }, kStartTimeout);
}

// The launcher's menu button, opening its menu: the panel shows at the same
// place each time on one screen, so the button is looked up once.
class MenuButton {
 public:
  explicit MenuButton(const ChildProcess& ferrow) : ferrow_(ferrow) {}

  // Opens the menu, then moves to an entry with `keys` and chooses it.
  void choose(const std::vector<std::string>& keys, bool keep_screenshot = false) {
    if (!at_) at_ = whereShown("push button", "Ferrow menu");
    ASSERT_TRUE(at_) << "no menu button";
    const size_t before = windowsShown(ferrow_);
    run({"xdotool", "mousemove", std::to_string(at_->first), std::to_string(at_->second), "click", "1"});
    ASSERT_TRUE(eventually([&] { return windowsShown(ferrow_) > before; }, kStartTimeout)) << "no menu opened";
    if (keep_screenshot) screenshot("launcher-menu");
    EXPECT_TRUE(windowShown("Ferrow")) << "opening the menu hid the launcher";
    std::vector<std::string> typed{"xdotool", "key"};
    typed.insert(typed.end(), keys.begin(), keys.end());
    typed.push_back("Return");
    run(typed);
  }

 private:
  const ChildProcess& ferrow_;
  std::optional<std::pair<int, int>> at_;
};

// GNOME shows no tray and openbox's own bindings take Alt+Space, as the
// usual desktops do: the first start names the default shortcut as it is,
// and every window of the main menu, and Quit, are reached from the
// launcher, by key and by its menu button.
TEST_F(ProcessTest, OnStockBindingsWithoutATrayTheLauncherReachesTheMainMenu) {
  testing::XServer::current().startWindowManager(testing::XServer::Keys::kStock);
  ChildProcess ferrow = startFerrow();
  ASSERT_TRUE(onboardingShown(ferrow));
  EXPECT_TRUE(eventually(
      [] {
        const Tree tree = accessibleTree();
        return shows(tree, "label", "Open it with Ctrl+Alt+Space") &&
               shows(tree, "label", "You can change the shortcut in Settings.");
      },
      kStartTimeout))
      << "the welcome does not name the shortcut as it is, or names a tray";
  screenshot("stock-bindings-welcome");
  focusWindow(kWelcome);
  key("Return");
  ASSERT_TRUE(eventually([] { return !windowShown(kWelcome); }, kStartTimeout));

  // The menu's entries, from the top: About, Settings (Check for Updates is
  // disabled, so skipped); from the bottom: PARLO, Send Feedback,
  // Diagnostics, Help.
  MenuButton menu(ferrow);
  struct Step {
    const char* how;
    std::function<void()> act;
    const char* window;
  };
  const Step steps[] = {
      {"Ctrl+,", [] { key("ctrl+comma"); }, "Ferrow Settings"},
      {"the menu's Settings", [&] { menu.choose({"Down", "Down"}); }, "Ferrow Settings"},
      {"Ctrl+?", [] { key("ctrl+question"); }, "Ferrow Help"},
      {"the menu's Help", [&] { menu.choose({"Up", "Up", "Up", "Up"}); }, "Ferrow Help"},
      {"the menu's Diagnostics", [&] { menu.choose({"Up", "Up", "Up"}, /*keep_screenshot=*/true); },
       "Ferrow Diagnostics"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.how);
    ASSERT_TRUE(openLauncher(ferrow)) << "the shortcut did not open the launcher";
    step.act();
    ASSERT_TRUE(eventually([&] { return windowShown(step.window); }, kStartTimeout));
    // The window took the keyboard, so the launcher goes; closed before that,
    // the window would hand the keyboard back to it.
    ASSERT_TRUE(eventually([] { return !windowShown("Ferrow"); }, kStartTimeout));
    focusWindow(step.window);
    key("ctrl+w");
    ASSERT_TRUE(eventually([&] { return !windowShown(step.window); }, kStartTimeout));
  }

  ASSERT_TRUE(openLauncher(ferrow));
  key("ctrl+q");
  EXPECT_EQ(ferrow.waitForExit(kEndTimeout), 0);
}

}  // namespace
}  // namespace ferrow::app::process
