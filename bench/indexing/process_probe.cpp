/*
 * Reads the process's own figures from getrusage and from files under /proc/self. quiet_period()
 * ties several together: it takes CPU time and per-thread switch counts before and after a sleep
 * and lists the threads whose counts moved. Nothing is kept between calls, so a figure for a
 * stretch of time is the difference of two readings.
 */
#include "process_probe.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace ferrow::bench {

namespace fs = std::filesystem;

namespace {

std::chrono::microseconds to_us(const timeval& t) {
  return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec);
}

// The number after `key` in a "key: value" file, or -1.
int64_t status_value(const fs::path& file, const std::string& key) {
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    // Matching at the start of the line keeps "voluntary_ctxt_switches:" from also taking the
    // "nonvoluntary" line. stoll skips the blanks and stops at the unit, so "RssAnon: 1234 kB"
    // gives 1234.
    if (line.starts_with(key)) return std::stoll(line.substr(key.size()));
  }
  return -1;
}

}  // namespace

std::chrono::microseconds cpu_time() {
  rusage self{}, children{};
  getrusage(RUSAGE_SELF, &self);
  getrusage(RUSAGE_CHILDREN, &children);
  return to_us(self.ru_utime) + to_us(self.ru_stime) + to_us(children.ru_utime) + to_us(children.ru_stime);
}

// The kernel gives this figure in kB, hence the factor: 1234 becomes 1263616.
int64_t rss_anon_bytes() { return status_value("/proc/self/status", "RssAnon:") * 1024; }

std::map<int, int64_t> context_switches() {
  std::map<int, int64_t> out;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/self/task", ec)) {
    const int tid = std::stoi(task.path().filename());
    out[tid] = status_value(task.path() / "status", "voluntary_ctxt_switches:") +
               status_value(task.path() / "status", "nonvoluntary_ctxt_switches:");
  }
  return out;
}

std::map<int, std::string> thread_names() {
  std::map<int, std::string> out;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/self/task", ec)) {
    std::string name;
    std::getline(std::ifstream(task.path() / "comm"), name);
    out[std::stoi(task.path().filename())] = name;
  }
  return out;
}

int64_t inotify_watches() {
  int64_t watches = 0;
  std::error_code ec;
  for (const auto& fd : fs::directory_iterator("/proc/self/fd", ec)) {
    std::error_code link_ec;
    // A descriptor closed since the listing gives an empty target and is passed over.
    if (fs::read_symlink(fd.path(), link_ec).string() != "anon_inode:inotify") continue;
    std::ifstream info("/proc/self/fdinfo/" + fd.path().filename().string());
    for (std::string line; std::getline(info, line);) watches += line.starts_with("inotify wd:");
  }
  return watches;
}

int this_thread_id() { return static_cast<int>(syscall(SYS_gettid)); }

Quiet quiet_period(int seconds) {
  const int me = this_thread_id();
  const auto cpu0 = cpu_time();
  const auto before = context_switches();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const auto cpu1 = cpu_time();
  const auto after = context_switches();
  const auto names = thread_names();
  Quiet q;
  q.cpuMs = std::chrono::duration<double, std::milli>(cpu1 - cpu0).count();
  q.threads = after.size();
  for (const auto& [tid, n] : after) {
    // The caller's own sleep switches its thread, which says nothing about the others.
    if (tid == me) continue;
    auto it = before.find(tid);
    // A thread that started during the sleep has no earlier count and is listed as well; one that
    // ended meanwhile is not in after, so it is left out.
    if (it == before.end() || it->second != n) q.switching.push_back(names.contains(tid) ? names.at(tid) : "?");
  }
  return q;
}

}  // namespace ferrow::bench
