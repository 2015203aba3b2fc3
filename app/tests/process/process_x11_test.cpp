// The whole application as a user runs it: build/app/ferrow started under
// the test's Xvfb with openbox (a desktop without a tray, unless a test
// starts one) and the test's session bus with its accessibility bus, each
// test with a home and XDG folders of its own holding a few files. Keys go through XTest (xdotool);
// what Ferrow shows is read through the accessibility tree, as a screen
// reader reads it; the index is read from its file. Screenshots of the steps
// are kept under artefacts/process/ beside this executable.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <stdlib.h>
#include <sys/stat.h>

#include "app/tests/support/child_process.h"
#include "app/tests/support/status_notifier_host.h"
#include "app/tests/support/x_server.h"

namespace ferrow::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ChildProcess;

// Long enough for a loaded machine under the sanitizers.
constexpr auto kStartTimeout = 60s;
constexpr auto kEndTimeout = 20s;
constexpr auto kIndexTimeout = 120s;

const std::string kWelcome = "Welcome to Ferrow";

// A user's folders, made fresh for one test and removed after it, with a
// document in the home folder. The root is short: the instance socket's
// path must fit a socket address.
class UserFolders {
 public:
  UserFolders() {
    std::string pattern = "/tmp/fw-XXXXXX";
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    const std::pair<const char*, const char*> dirs[] = {
        {"HOME", "home"}, {"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "data"},
        {"XDG_CACHE_HOME", "cache"}, {"XDG_RUNTIME_DIR", "run"},
    };
    for (const auto& [var, dir] : dirs) {
      fs::create_directories(root_ / dir);
      ::chmod((root_ / dir).c_str(), 0700);
      ::setenv(var, (root_ / dir).c_str(), 1);
    }
    write("Documents/harbour-plan.txt", "Moorings for the autumn regatta, booked with the quartermaster.\n");
    write("Pictures/lighthouse.txt", "A drawing of the north pier.\n");
  }
  ~UserFolders() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  UserFolders(const UserFolders&) = delete;
  UserFolders& operator=(const UserFolders&) = delete;

  void write(const std::string& relative, const std::string& text) const {
    fs::create_directories((home() / relative).parent_path());
    std::ofstream(home() / relative) << text;
  }
  // As after the welcome was answered in an earlier run, with the home
  // folder and `shared` (beside it) indexed.
  void welcomeDone(const std::string& shared = {}) const {
    fs::create_directories(root_ / "config" / "Ferrow");
    std::string roots;
    if (!shared.empty()) roots = R"(, "roots": [")" + home().string() + R"(", ")" + (root_ / shared).string() + R"("])";
    std::ofstream(root_ / "config" / "Ferrow" / "settings.json") << R"({"onboardingDone": true)" << roots << "}";
  }
  fs::path beside(const std::string& relative) const { return root_ / relative; }
  fs::path home() const { return root_ / "home"; }
  fs::path index() const { return root_ / "data" / "Ferrow" / "index.sqlite"; }

 private:
  fs::path root_;
};

// Polls a condition of the outside world until it holds or `timeout` passes.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

// Runs a helper program to its end; its exit status, -1 when it hung.
int run(std::vector<std::string> argv) {
  ChildProcess child(std::move(argv));
  return child.waitForExit(30s).value_or(-1);
}

// A command's standard output (our own fixed commands only).
std::string capture(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

void screenshot(const std::string& name) {
  const fs::path dir = fs::canonical("/proc/self/exe").parent_path() / "artefacts" / "process";
  fs::create_directories(dir);
  run({"import", "-window", "root", (dir / (name + ".png")).string()});
}

// --- What the user sees ------------------------------------------------------

struct Node {
  std::string role;
  std::string name;
  int parent = -1;     // index in the tree; -1 for the application
  std::string states;  // as atspi_tree.py --states writes them; read only when asked for
};
using Tree = std::vector<Node>;

// Ferrow's accessibility tree, flattened in document order; with the nodes'
// states when `with_states`.
Tree accessibleTree(bool with_states = false) {
  Tree tree;
  std::vector<int> open;  // the indices of the nodes above the next one
  std::istringstream lines(capture(std::string("timeout 20 /usr/bin/python3 " FERROW_ATSPI_TREE) +
                                   (with_states ? " --states" : "") + " 2>/dev/null"));
  for (std::string line; std::getline(lines, line);) {
    std::vector<size_t> tabs;
    for (size_t at = line.find('\t'); at != std::string::npos && tabs.size() < (with_states ? 3u : 2u);
         at = line.find('\t', at + 1)) {
      tabs.push_back(at);
    }
    if (tabs.size() < (with_states ? 3u : 2u)) continue;
    open.resize(std::min(open.size(), std::stoul(line.substr(0, tabs[0]))));
    Node node{line.substr(tabs[0] + 1, tabs[1] - tabs[0] - 1), line.substr(tabs.back() + 1),
              open.empty() ? -1 : open.back(), {}};
    if (with_states) node.states = line.substr(tabs[1] + 1, tabs[2] - tabs[1] - 1);
    tree.push_back(std::move(node));
    open.push_back(static_cast<int>(tree.size()) - 1);
  }
  return tree;
}

bool hasState(const Node& node, const std::string& state) {
  return ("," + node.states + ",").find("," + state + ",") != std::string::npos;
}

bool shows(const Tree& tree, const std::string& role, const std::string& name) {
  return std::ranges::any_of(tree, [&](const Node& n) { return n.role == role && n.name == name; });
}

bool within(const Tree& tree, int node, int ancestor) {
  for (; node >= 0; node = tree[node].parent) {
    if (node == ancestor) return true;
  }
  return false;
}

// Whether the result column titled `column` lists a row named `row`: the
// row's list sits in the column beside the header that carries its title.
bool columnLists(const Tree& tree, const std::string& column, const std::string& row) {
  for (int i = 0; i < static_cast<int>(tree.size()); ++i) {
    if (tree[i].role != "list item" || tree[i].name != row) continue;
    const int list = tree[i].parent;
    const int box = list >= 0 ? tree[list].parent : -1;
    for (int j = 0; box >= 0 && j < static_cast<int>(tree.size()); ++j) {
      if (tree[j].role == "label" && tree[j].name == column && within(tree, j, box)) return true;
    }
  }
  return false;
}

// The result lists of the panel, in the order a screen reader reads them.
std::vector<std::string> resultLists(const Tree& tree) {
  std::vector<std::string> lists;
  for (const Node& node : tree) {
    if (node.role == "list" && (node.name == "Applications" || node.name == "File names" || node.name == "File contents")) {
      lists.push_back(node.name);
    }
  }
  return lists;
}

// What a screen reader reads as the result Return opens: the row selected
// and focused, in a list that says that row is its one selected row. None
// when there is none, or more than one, or the list disagrees.
struct Selected {
  std::string list, row;
  int index = 0;  // the row's place in its list
};
std::optional<Selected> selectedResult(const Tree& tree) {
  std::optional<Selected> found;
  for (int i = 0; i < static_cast<int>(tree.size()); ++i) {
    if (tree[i].role != "list item" || !hasState(tree[i], "selected")) continue;
    const int list = tree[i].parent;
    int index = 0;
    for (int j = list + 1; j < i; ++j) index += tree[j].parent == list;
    if (found || list < 0 || !hasState(tree[i], "focused") || !hasState(tree[list], "rows=" + std::to_string(index))) {
      return std::nullopt;
    }
    found = Selected{tree[list].name, tree[i].name, index};
  }
  return found;
}

// Waits until a screen reader reads row `index` of the file names as the
// selected result; what it read last goes to `seen`.
bool fileNameSelectedAt(int index, std::optional<Selected>& seen) {
  return eventually(
      [&] {
        seen = selectedResult(accessibleTree(/*with_states=*/true));
        return seen && seen->list == "File names" && seen->index == index;
      },
      kStartTimeout);
}

// Whether a window titled `title` is shown.
bool windowShown(const std::string& title) {
  return !capture("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null").empty();
}

// The process owning the window the window manager made active.
std::optional<pid_t> activeWindowPid() {
  const std::string pid = capture("xdotool getactivewindow getwindowpid 2>/dev/null");
  if (pid.empty()) return std::nullopt;
  return static_cast<pid_t>(std::stol(pid));
}

// Whether any window of `ferrow` is on screen: with the welcome answered and
// no other window opened, that is the panel.
bool panelShown(const ChildProcess& ferrow) {
  return !capture("xdotool search --onlyvisible --pid " + std::to_string(ferrow.pid()) + " 2>/dev/null").empty();
}

// Where Ferrow shows the node of `role` and `name`, its centre on the screen.
std::optional<std::pair<int, int>> whereShown(const std::string& role, const std::string& name) {
  std::istringstream at(capture("timeout 20 /usr/bin/python3 " FERROW_ATSPI_WHERE " '" + role + "' '" + name +
                                "' 2>/dev/null"));
  int x = 0, y = 0;
  if (!(at >> x >> y)) return std::nullopt;
  return std::pair{x, y};
}

size_t windowsShown(const ChildProcess& ferrow) {
  const std::string ids = capture("xdotool search --onlyvisible --pid " + std::to_string(ferrow.pid()) + " 2>/dev/null");
  return static_cast<size_t>(std::ranges::count(ids, '\n'));
}

void focusWindow(const std::string& title) {
  capture("xdotool search --onlyvisible --name '^" + title + "$' windowactivate --sync 2>/dev/null");
}

void key(const std::string& keys) { run({"xdotool", "key", keys}); }
void type(const std::string& text) { run({"xdotool", "type", "--delay", "30", text}); }

// --- The index, read beside the running process -----------------------------

class Index {
 public:
  explicit Index(const fs::path& file, bool writable = false) {
    const std::string uri = "file:" + file.string() + (writable ? "" : "?mode=ro");
    const int flags = (writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_URI;
    if (sqlite3_open_v2(uri.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
      sqlite3_close(db_);
      db_ = nullptr;
    }
    if (db_) sqlite3_busy_timeout(db_, 5000);
  }
  ~Index() { sqlite3_close(db_); }
  Index(const Index&) = delete;
  Index& operator=(const Index&) = delete;

  std::optional<std::string> meta(const std::string& key) const {
    auto rows = query("SELECT value FROM meta WHERE key = ?1", key);
    if (rows.empty()) return std::nullopt;
    return rows.front();
  }
  bool holds(const std::string& name) const { return !query("SELECT name FROM files WHERE name = ?1", name).empty(); }
  // Whether every file's contents were read (or given up on).
  bool contentsDone() const {
    return query("SELECT count(*) FROM files WHERE content_state = 0") == std::vector<std::string>{"0"};
  }
  void setMeta(const std::string& key, const std::string& value) {
    sqlite3_stmt* st = nullptr;
    if (!db_ || sqlite3_prepare_v2(db_, "UPDATE meta SET value = ?2 WHERE key = ?1", -1, &st, nullptr) != SQLITE_OK) {
      throw std::runtime_error("the index cannot be written");
    }
    sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, value.c_str(), -1, SQLITE_TRANSIENT);
    const int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE || sqlite3_changes(db_) != 1) throw std::runtime_error("the index cannot be written");
  }

 private:
  std::vector<std::string> query(const char* sql, const std::string& arg = {}) const {
    std::vector<std::string> rows;
    sqlite3_stmt* st = nullptr;
    if (!db_ || sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) return rows;
    if (sqlite3_bind_parameter_count(st) > 0) sqlite3_bind_text(st, 1, arg.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(st) == SQLITE_ROW) {
      const auto* text = sqlite3_column_text(st, 0);
      rows.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
    }
    sqlite3_finalize(st);
    return rows;
  }

  sqlite3* db_ = nullptr;
};

bool scanRecorded(const UserFolders& user) {
  const auto when = Index(user.index()).meta("last_scan_complete");
  return when && !when->empty();
}

// --- The process --------------------------------------------------------------

ChildProcess startFerrow() { return ChildProcess({FERROW_EXE}); }

// Waits until the first instance has opened its index (the launch sequence
// has run); false when it ended or the time ran out first.
bool launched(ChildProcess& ferrow, const UserFolders& user) {
  bool ended = false;
  const bool opened = eventually(
      [&] {
        ended = ferrow.waitForExit(0ms).has_value();
        return ended || fs::exists(user.index());
      },
      kStartTimeout);
  return opened && !ended;
}

// Waits for the first-run window; false when Ferrow ended first.
bool onboardingShown(ChildProcess& ferrow) {
  return eventually([&] { return ferrow.waitForExit(0ms).has_value() || windowShown(kWelcome); }, kStartTimeout) &&
         ferrow.running();
}

void endWithSigterm(ChildProcess& ferrow) {
  ferrow.signal(SIGTERM);
  EXPECT_EQ(ferrow.waitForExit(kEndTimeout), 0);
}

class ProcessTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The accessibility bus comes up before Ferrow, or Qt never registers.
    run({"dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
         "org.a11y.Bus.GetAddress"});
    ::setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
  }
  void SetUp() override { testing::XServer::current().startWindowManager(); }
  UserFolders user;
};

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
  EXPECT_TRUE(eventually([] { return shows(accessibleTree(), "push button", "Allow Access and Get Started"); },
                         kStartTimeout));

  focusWindow(kWelcome);
  key("Return");  // "Allow Access and Get Started"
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
  user.welcomeDone("Shared");
  user.write("Documents/harbour-tides.txt", "High water at the north pier.\n");
  user.write("Documents/regatta-notes.txt", "Crews and boats.\n");
  fs::create_directories(user.beside("Shared"));
  std::ofstream(user.beside("Shared") / "regatta-results.txt") << "First: the Heron.\n";
  ChildProcess ferrow = startFerrow();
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
}  // namespace ferrow::app
