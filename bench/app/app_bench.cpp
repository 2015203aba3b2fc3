// The running application as a user meets it, measured from outside: the
// built build/app/ferrow under an Xvfb of its own with no window manager (so
// the default shortcut, Ctrl+Alt+Space, is free), in a home of its own where the
// onboarding is done, the bench's name tree is the one root and the CPU
// target is 100 % (so the first scan ends soon).
//
//   bench_app --tree DIR [--work DIR] [--shows N] [--idle-seconds N] [--ferrow PATH]
//
// Measures, one JSON object each, read and never asserted:
// - start-up to panel ready: from exec, an XTest press of the shortcut every
//   10 ms until the panel maps; with a new index, and again with the index
//   in place (a second start, no full scan);
// - hot key to panel visible: from the press to the panel mapped and
//   painted, over --shows shows (median, p99);
// - resident memory at idle: VmRSS and RssAnon once the first scan and the
//   content loop have ended and the process is quiet;
// - CPU at idle: utime + stime over --idle-seconds with nothing changing and
//   no input, and the context switches of each thread over that time;
// - the end: exit status and time after SIGTERM.
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/tests/support/child_process.h"
#include "app/tests/support/x_client.h"
#include "app/tests/support/x_server.h"
#include "proc_stats.h"
#include "x_session.h"

namespace ferrow::bench {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;
using app::testing::ChildProcess;
using app::testing::XClient;

constexpr uint32_t kXkSpace = 0x20, kXkControlL = 0xffe3, kXkAltL = 0xffe9, kXkEscape = 0xff1b;

struct Options {
  std::string ferrow = FERROW_EXE;
  std::string tree;
  std::string work = "/var/tmp/ferrow-bench/app";
  int shows = 50;
  int idle_seconds = 60;
};

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i], value = argv[i + 1];
    if (flag == "--tree") o.tree = value;
    else if (flag == "--work") o.work = value;
    else if (flag == "--shows") o.shows = std::stoi(value);
    else if (flag == "--idle-seconds") o.idle_seconds = std::stoi(value);
    else if (flag == "--ferrow") o.ferrow = value;
    else throw std::runtime_error("unknown option " + flag);
  }
  if (o.tree.empty()) throw std::runtime_error("usage: bench_app --tree DIR [--work DIR] [--shows N] [--idle-seconds N]");
  return o;
}

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

void print(const std::string& name, Json figures) {
  figures["measure"] = name;
  std::printf("%s\n", figures.dump().c_str());
  std::fflush(stdout);
}

double quantile(std::vector<double> ms, double q) {
  if (ms.empty()) return -1;
  std::sort(ms.begin(), ms.end());
  return ms[std::min(ms.size() - 1, static_cast<size_t>(q * static_cast<double>(ms.size())))];
}

// A home of the bench's own: settings with the tree as the one root, and the
// onboarding done. The runtime folder is short, for the instance socket.
void prepareHome(const Options& o) {
  const fs::path work = fs::absolute(o.work);
  fs::remove_all(work / "user");
  std::string runtime = "/tmp/fwb-XXXXXX";
  if (!::mkdtemp(runtime.data())) throw std::runtime_error("mkdtemp failed");
  const std::pair<const char*, fs::path> dirs[] = {
      {"HOME", work / "user/home"}, {"XDG_CONFIG_HOME", work / "user/config"},
      {"XDG_DATA_HOME", work / "user/data"}, {"XDG_CACHE_HOME", work / "user/cache"},
      {"XDG_RUNTIME_DIR", runtime}};
  for (const auto& [var, dir] : dirs) {
    fs::create_directories(dir);
    ::chmod(dir.c_str(), 0700);
    ::setenv(var, dir.c_str(), 1);
  }
  fs::create_directories(work / "user/config/Ferrow");
  std::ofstream(work / "user/config/Ferrow/settings.json")
      << Json{{"onboardingDone", true}, {"roots", {fs::absolute(o.tree).string()}}, {"cpuTarget", 100}}.dump();
  ::unsetenv("WAYLAND_DISPLAY");
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
}

fs::path indexPath() { return fs::path(std::getenv("XDG_DATA_HOME")) / "Ferrow" / "index.sqlite"; }

// The X server with a black root, so that the panel's first paint shows.
ChildProcess startXvfb() {
  ChildProcess xvfb({"Xvfb", "-displayfd", "3", "-screen", "0", "1440x900x24", "-nolisten", "tcp", "-br",
                     "+extension", "XTEST"},
                    3);
  const std::string number = xvfb.readLine(20s);
  if (number.empty()) throw std::runtime_error("Xvfb did not start");
  ::setenv("DISPLAY", (":" + number).c_str(), 1);
  return xvfb;
}

class Keys {
 public:
  explicit Keys(XClient& x)
      : x_(x),
        ctrl_(x.keycode(kXkControlL)),
        alt_(x.keycode(kXkAltL)),
        space_(x.keycode(kXkSpace)),
        escape_(x.keycode(kXkEscape)) {}
  // The default shortcut, as fast as the server takes it.
  void shortcut() {
    x_.key(ctrl_, true);
    x_.key(alt_, true);
    x_.key(space_, true);
    x_.key(space_, false);
    x_.key(alt_, false);
    x_.key(ctrl_, false);
  }
  void escape() {
    x_.key(escape_, true);
    x_.key(escape_, false);
  }

 private:
  XClient& x_;
  uint8_t ctrl_, alt_, space_, escape_;
};

bool mapped(xcb_connection_t* c, xcb_window_t window) {
  auto* attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
  const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
  std::free(attributes);
  return viewable;
}

// Leaves the panel hidden: a press that overtook the first show may have
// hidden it already.
void settleHidden(XClient& x, PanelWatch& watch, Keys& keys, const Panel& panel) {
  std::this_thread::sleep_for(500ms);
  for (int attempt = 0; attempt < 3 && mapped(x.connection(), panel.window); ++attempt) {
    keys.escape();
    watch.waitUnmapped(panel, Clock::now() + 2s);
  }
  watch.drain();
}

// Starts Ferrow and presses the shortcut every 10 ms until the panel maps.
std::optional<Panel> startUntilPanel(const Options& o, ChildProcess& ferrow, PanelWatch& watch, Keys& keys,
                                     const std::string& index_state) {
  watch.drain();
  const auto t0 = Clock::now();
  // As the desktop starts it at login: a start by the user on this
  // tray-less server would show the panel by itself, and the presses would
  // toggle it.
  ferrow = ChildProcess({o.ferrow, "--at-login"});
  std::optional<Panel> panel;
  while (!panel && Clock::now() - t0 < 60s) {
    keys.shortcut();
    panel = watch.waitMapped(Clock::now() + 10ms);
  }
  Json figures{{"index", index_state}};
  if (panel) {
    figures["ms"] = msSince(t0);
    figures["target_ms"] = 500;
  } else {
    figures["status"] = "not available: no panel mapped within 60 s";
  }
  print("start-up to panel ready", figures);
  return panel;
}

void measureShows(const Options& o, XClient& x, PanelWatch& watch, Keys& keys, Panel panel) {
  std::vector<double> ms;
  for (int i = 0; i < o.shows; ++i) {
    settleHidden(x, watch, keys, panel);
    const auto t0 = Clock::now();
    keys.shortcut();
    const auto shown = watch.waitMapped(t0 + 5s);
    if (!shown) break;
    panel = *shown;
    while (!watch.painted(panel) && Clock::now() - t0 < 5s) {
    }
    ms.push_back(msSince(t0));
  }
  settleHidden(x, watch, keys, panel);
  print("hot key to panel visible", {{"shows", ms.size()},
                                     {"median_ms", quantile(ms, 0.5)},
                                     {"p99_ms", quantile(ms, 0.99)},
                                     {"target_p99_ms", 50}});
}

// Whether the first scan is recorded and no file waits for its contents.
bool indexingDone() {
  sqlite3* db = nullptr;
  bool done = false;
  const std::string uri = "file:" + indexPath().string() + "?mode=ro";
  if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    const char* sql =
        "SELECT (SELECT length(value) FROM meta WHERE key = 'last_scan_complete') > 0 "
        "AND NOT EXISTS (SELECT 1 FROM files WHERE content_state = 0)";
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
      done = sqlite3_column_int(st, 0) == 1;
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return done;
}

// Waits for the indexing to end and the process to use no CPU for 2 s.
bool waitQuiet(pid_t pid, std::chrono::minutes timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!indexingDone()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(500ms);
  }
  uint64_t before = cpuTicks(pid);
  while (Clock::now() < deadline) {
    std::this_thread::sleep_for(2s);
    const uint64_t after = cpuTicks(pid);
    if (after == before) return true;
    before = after;
  }
  return false;
}

void measureIdle(const Options& o, pid_t pid) {
  const auto started = Clock::now();
  if (!waitQuiet(pid, std::chrono::minutes(30))) {
    print("resident memory at idle", {{"status", "error: indexing did not end within 30 minutes"}});
    return;
  }
  print("resident memory at idle", {{"vm_rss_kb", statusKb(pid, "VmRSS").value_or(0)},
                                    {"rss_anon_kb", statusKb(pid, "RssAnon").value_or(0)},
                                    {"indexing_ms", msSince(started)},
                                    {"target_mb", 100}});

  const uint64_t ticks = cpuTicks(pid);
  const auto switches = threadSwitches(pid);
  std::this_thread::sleep_for(std::chrono::seconds(o.idle_seconds));
  Json threads = Json::object();
  for (const auto& [thread, after] : threadSwitches(pid)) {
    const auto it = switches.find(thread);
    const Switches before = it == switches.end() ? Switches{} : it->second;
    const uint64_t count = after.voluntary - before.voluntary + after.involuntary - before.involuntary;
    if (count > 0) threads[thread] = count;
  }
  print("CPU at idle", {{"seconds", o.idle_seconds},
                        {"ticks", cpuTicks(pid) - ticks},
                        {"ticks_per_second", sysconf(_SC_CLK_TCK)},
                        {"context_switches_by_thread", threads},
                        {"target_ticks", 0}});
}

void measureEnd(ChildProcess& ferrow, const std::string& when) {
  const auto t0 = Clock::now();
  ferrow.signal(SIGTERM);
  const auto status = ferrow.waitForExit(30s);
  print("end on SIGTERM", {{"after", when}, {"exit_status", status ? Json(*status) : Json("still running after 30 s")},
                           {"ms", msSince(t0)}});
}

void run(const Options& o) {
  prepareHome(o);
  ChildProcess xvfb = startXvfb();
  app::testing::SessionBus bus;
  XClient x;
  PanelWatch watch(x.connection());
  Keys keys(x);

  ChildProcess ferrow;
  if (auto panel = startUntilPanel(o, ferrow, watch, keys, "new")) measureShows(o, x, watch, keys, *panel);
  measureIdle(o, ferrow.pid());
  measureEnd(ferrow, "idle");

  if (auto panel = startUntilPanel(o, ferrow, watch, keys, "in place")) settleHidden(x, watch, keys, *panel);
  measureEnd(ferrow, "second start");
  fs::remove_all(std::getenv("XDG_RUNTIME_DIR"));
}

}  // namespace
}  // namespace ferrow::bench

int main(int argc, char** argv) {
  try {
    ferrow::bench::run(ferrow::bench::parse(argc, argv));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_app: %s\n", e.what());
    return 1;
  }
  return 0;
}
