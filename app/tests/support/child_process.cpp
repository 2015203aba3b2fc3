/*
 * Spawns a helper program, optionally with a pipe on which it reports that it is ready, and sees
 * to it that the child is reaped. The constructor fills pid_ and ready_read_, readLine() consumes
 * the pipe, and stop() or waitForExit() ends the child's life here. A value of -1 means there is
 * nothing to own, so a moved-from or already reaped object can be stopped or destroyed without
 * effect.
 */
#include "app/tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>
#include <utility>

extern char** environ;

namespace ferrow::app::testing {

ChildProcess::ChildProcess(std::vector<std::string> argv, int ready_fd) {
  int fds[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (ready_fd >= 0) {
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    // dup2 clears close-on-exec on the copy the child keeps.
    posix_spawn_file_actions_adddup2(&actions, fds[1], ready_fd);
  }
  std::vector<char*> args;
  // The pointers lead into `argv`, this constructor's own copy, which outlives the spawn. The list
  // must end in a null pointer.
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  const int rc = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held a write end, readLine() would not see end of file when the child exits.
  if (fds[1] >= 0) ::close(fds[1]);
  ready_read_ = fds[0];
  if (rc != 0) {
    pid_ = -1;
    throw std::runtime_error("cannot start " + argv[0]);
  }
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), ready_read_(std::exchange(other.ready_read_, -1)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    // The child owned so far is ended first, or nothing would reap it. The self-move check above
    // keeps it from killing its own child.
    stop();
    pid_ = std::exchange(other.pid_, -1);
    ready_read_ = std::exchange(other.ready_read_, -1);
  }
  return *this;
}

ChildProcess::~ChildProcess() { stop(); }

std::string ChildProcess::readLine(std::chrono::milliseconds timeout) {
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (ready_read_ >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{ready_read_, POLLIN, 0};
    // A timeout or an interrupting signal goes round again, and the deadline check ends the loop.
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char c;
    // Reading single bytes leaves whatever follows the line feed in the pipe. On end of file a
    // partial line is dropped.
    if (::read(ready_read_, &c, 1) != 1) break;
    if (c == '\n') return line;
    line += c;
  }
  return {};
}

void ChildProcess::stop() {
  if (ready_read_ >= 0) ::close(std::exchange(ready_read_, -1));
  // kill() with 0 or -1 would reach a whole process group or every process it may signal, so this
  // guard must stay ahead of it.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  int status;
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  pid_ = -1;
}

void ChildProcess::signal(int signal) {
  if (pid_ > 0) ::kill(pid_, signal);
}

std::optional<int> ChildProcess::waitForExit(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    // pid_ is kept on a timeout, so the caller may wait again or call stop().
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  pid_ = -1;
  if (ready_read_ >= 0) ::close(std::exchange(ready_read_, -1));
  // An exit with 3 gives 3, and an end by SIGKILL (9) gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace ferrow::app::testing
