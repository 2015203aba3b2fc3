// A helper program a test starts (an X server, a window manager, a session
// bus) and stops again: terminated and reaped when the object goes, also
// when the test fails.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace ferrow::app::testing {

class ChildProcess {
 public:
  ChildProcess() = default;
  // Starts `argv` (looked up on PATH). When `ready_fd` >= 0, the child gets a
  // pipe's write end as that descriptor, and readLine() reads its first line.
  ChildProcess(std::vector<std::string> argv, int ready_fd = -1);
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ~ChildProcess();

  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // The first line the child wrote on `ready_fd`, without the line feed;
  // empty when it closed the pipe or `timeout` passed first.
  std::string readLine(std::chrono::milliseconds timeout);
  // SIGTERM, then SIGKILL after two seconds; reaps the child.
  void stop();
  // Sends `signal` to the child, if it runs.
  void signal(int signal);
  // Reaps the child once it has ended: its exit status, or 128 + the signal
  // that ended it. None when it still runs after `timeout`.
  std::optional<int> waitForExit(std::chrono::milliseconds timeout);

 private:
  pid_t pid_ = -1;
  int ready_read_ = -1;
};

}  // namespace ferrow::app::testing
