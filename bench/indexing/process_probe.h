// What the benchmark reads of its own process: CPU time, memory, the
// context switches of each thread and the kernel's inotify watches.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ferrow::bench {

// User and system time of this process and of its waited-for children.
std::chrono::microseconds cpu_time();
// RssAnon of /proc/self/status, in bytes.
int64_t rss_anon_bytes();
// Voluntary plus involuntary context switches per thread id.
std::map<int, int64_t> context_switches();
// The thread ids with their names.
std::map<int, std::string> thread_names();
// "inotify wd:" lines over every inotify descriptor of this process.
int64_t inotify_watches();
// The calling thread's id.
int this_thread_id();

// Sleeps `seconds` and tells what the process did meanwhile: its CPU time
// and the names of the threads (the caller's aside) whose context-switch
// counts changed.
struct Quiet {
  double cpuMs = 0;
  size_t threads = 0;
  std::vector<std::string> switching;
};
Quiet quiet_period(int seconds);

}  // namespace ferrow::bench
