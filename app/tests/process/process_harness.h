// What the whole-process tests share: build/app/ferrow started under the
// test's Xvfb with openbox (a desktop without a tray, unless a test starts
// one) and the test's session bus with its accessibility bus, each test with
// a home and XDG folders of its own holding a few files. Keys go through
// XTest (xdotool); what Ferrow shows is read through the accessibility tree,
// as a screen reader reads it; the index is read from its file. Screenshots
// of the steps are kept under artefacts/process/ beside the test executable.
#pragma once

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

namespace ferrow::app::process {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ChildProcess;

// Long enough for a loaded machine under the sanitizers.
inline constexpr auto kStartTimeout = 60s;
inline constexpr auto kEndTimeout = 20s;
inline constexpr auto kIndexTimeout = 120s;

inline const std::string kWelcome = "Welcome to Ferrow";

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
  // folder and `others` (paths of their own) indexed.
  void welcomeDone(const std::vector<fs::path>& others = {}) const {
    fs::create_directories(root_ / "config" / "Ferrow");
    std::string roots;
    if (!others.empty()) {
      roots = R"(, "roots": [")" + home().string() + '"';
      for (const auto& other : others) roots += R"(, ")" + other.string() + '"';
      roots += "]";
    }
    std::ofstream(root_ / "config" / "Ferrow" / "settings.json") << R"({"onboardingDone": true)" << roots << "}";
  }
  fs::path beside(const std::string& relative) const { return root_ / relative; }
  fs::path home() const { return root_ / "home"; }
  fs::path index() const { return root_ / "data" / "Ferrow" / "index.sqlite"; }

 private:
  fs::path root_;
};

// Polls a condition of the outside world until it holds or `timeout` passes.
inline bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

// Runs a helper program to its end; its exit status, -1 when it hung.
inline int run(std::vector<std::string> argv) {
  ChildProcess child(std::move(argv));
  return child.waitForExit(30s).value_or(-1);
}

// A command's standard output (our own fixed commands only).
inline std::string capture(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

inline void screenshot(const std::string& name) {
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
inline Tree accessibleTree(bool with_states = false) {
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

inline bool hasState(const Node& node, const std::string& state) {
  return ("," + node.states + ",").find("," + state + ",") != std::string::npos;
}

inline bool shows(const Tree& tree, const std::string& role, const std::string& name) {
  return std::ranges::any_of(tree, [&](const Node& n) { return n.role == role && n.name == name; });
}

inline bool within(const Tree& tree, int node, int ancestor) {
  for (; node >= 0; node = tree[node].parent) {
    if (node == ancestor) return true;
  }
  return false;
}

// Whether the result column titled `column` lists a row named `row`: the
// row's list sits in the column beside the header that carries its title.
inline bool columnLists(const Tree& tree, const std::string& column, const std::string& row) {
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
inline std::vector<std::string> resultLists(const Tree& tree) {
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
inline std::optional<Selected> selectedResult(const Tree& tree) {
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
inline bool fileNameSelectedAt(int index, std::optional<Selected>& seen) {
  return eventually(
      [&] {
        seen = selectedResult(accessibleTree(/*with_states=*/true));
        return seen && seen->list == "File names" && seen->index == index;
      },
      kStartTimeout);
}

// Whether a window titled `title` is shown.
inline bool windowShown(const std::string& title) {
  return !capture("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null").empty();
}

// The process owning the window the window manager made active.
inline std::optional<pid_t> activeWindowPid() {
  const std::string pid = capture("xdotool getactivewindow getwindowpid 2>/dev/null");
  if (pid.empty()) return std::nullopt;
  return static_cast<pid_t>(std::stol(pid));
}

// Whether any window of `ferrow` is on screen: with the welcome answered and
// no other window opened, that is the panel.
inline bool panelShown(const ChildProcess& ferrow) {
  return !capture("xdotool search --onlyvisible --pid " + std::to_string(ferrow.pid()) + " 2>/dev/null").empty();
}

// Where Ferrow shows the node of `role` and `name`, its centre on the screen.
inline std::optional<std::pair<int, int>> whereShown(const std::string& role, const std::string& name) {
  std::istringstream at(capture("timeout 20 /usr/bin/python3 " FERROW_ATSPI_WHERE " '" + role + "' '" + name +
                                "' 2>/dev/null"));
  int x = 0, y = 0;
  if (!(at >> x >> y)) return std::nullopt;
  return std::pair{x, y};
}

inline size_t windowsShown(const ChildProcess& ferrow) {
  const std::string ids = capture("xdotool search --onlyvisible --pid " + std::to_string(ferrow.pid()) + " 2>/dev/null");
  return static_cast<size_t>(std::ranges::count(ids, '\n'));
}

inline void focusWindow(const std::string& title) {
  capture("xdotool search --onlyvisible --name '^" + title + "$' windowactivate --sync 2>/dev/null");
}

inline void key(const std::string& keys) { run({"xdotool", "key", keys}); }
inline void type(const std::string& text) { run({"xdotool", "type", "--delay", "30", text}); }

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
  // How many files are in content `state` (0 pending, 1 indexed, 3 failed);
  // -1 when the index cannot be read.
  int countContent(int state) const {
    const auto rows = query("SELECT count(*) FROM files WHERE content_state = ?1", std::to_string(state));
    return rows.empty() ? -1 : std::stoi(rows.front());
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

inline bool scanRecorded(const UserFolders& user) {
  const auto when = Index(user.index()).meta("last_scan_complete");
  return when && !when->empty();
}

// --- The process --------------------------------------------------------------

inline ChildProcess startFerrow() { return ChildProcess({FERROW_EXE}); }

// Waits until the first instance has opened its index (the launch sequence
// has run); false when it ended or the time ran out first.
inline bool launched(ChildProcess& ferrow, const UserFolders& user) {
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
inline bool onboardingShown(ChildProcess& ferrow) {
  return eventually([&] { return ferrow.waitForExit(0ms).has_value() || windowShown(kWelcome); }, kStartTimeout) &&
         ferrow.running();
}

inline void endWithSigterm(ChildProcess& ferrow) {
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

}  // namespace ferrow::app::process
