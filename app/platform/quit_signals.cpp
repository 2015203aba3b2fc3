/*
 * Carries signals from the handler to the event loop through a non-blocking pipe. The handler
 * writes one byte per signal, and a notifier on the read end wakes drain, which passes each number
 * to the callback. The global write descriptor also marks that an instance exists, so it is set
 * before the handlers go in and cleared after the old ones are back.
 */
#include "app/platform/quit_signals.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/os_error.h"

namespace ferrow::app {

namespace {

// The pipe's write end for the handler, which can reach nothing else; -1
// while no QuitSignals exists.
std::atomic<int> g_write_fd{-1};

void onSignal(int signal) {
  // The write may change errno, which the interrupted code could be about to read.
  const int saved = errno;
  const int fd = g_write_fd.load(std::memory_order_relaxed);
  if (fd >= 0) {
    const auto byte = static_cast<unsigned char>(signal);
    // Non-blocking: with the pipe full, signals are already waiting to be read.
    [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
  }
  errno = saved;
}

}  // namespace

Result<std::unique_ptr<QuitSignals>> QuitSignals::install(std::function<void(int)> on_signal) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    return fail("Ferrow cannot watch for quit signals: " + platform::os_error_text(errno));
  }
  // The exchange succeeds only while the slot holds -1. Otherwise both ends are closed by hand, as
  // no object owns them yet.
  int expected = -1;
  if (!g_write_fd.compare_exchange_strong(expected, fds[1])) {
    ::close(fds[0]);
    ::close(fds[1]);
    return fail("Ferrow watches for quit signals already");
  }
  return std::unique_ptr<QuitSignals>(new QuitSignals(std::move(on_signal), fds[0], fds[1]));
}

QuitSignals::QuitSignals(std::function<void(int)> on_signal, int read_fd, int write_fd)
    : on_signal_(std::move(on_signal)),
      read_end_(read_fd),
      write_end_(write_fd),
      notifier_(new QSocketNotifier(read_fd, QSocketNotifier::Read, this)) {
  connect(notifier_, &QSocketNotifier::activated, this, &QuitSignals::drain);
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &action, &previous_[i]);
}

QuitSignals::~QuitSignals() {
  for (size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &previous_[i], nullptr);
  g_write_fd.store(-1);
}

void QuitSignals::drain() {
  unsigned char numbers[64];
  ssize_t n;
  // An empty pipe makes read return -1 instead of blocking, which ends the loop once all waiting
  // signals are reported.
  while ((n = ::read(read_end_.get(), numbers, sizeof numbers)) > 0) {
    for (ssize_t i = 0; i < n; ++i) {
      if (on_signal_) on_signal_(numbers[i]);
    }
  }
}

}  // namespace ferrow::app
