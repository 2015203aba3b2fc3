// SIGTERM, SIGHUP and SIGINT as events of the main thread. The handler only
// writes the signal's number into a pipe (the one thing a handler may safely
// do); a socket notifier reads it on the main thread and reports it there.
//
// One object at a time per process; create and destroy it on the main thread.
#pragma once

#include <QObject>

#include <csignal>
#include <functional>
#include <memory>

#include "core/src/util/result.h"
#include "platform/file.h"

class QSocketNotifier;

namespace ferrow::app {

class QuitSignals final : public QObject {
  Q_OBJECT

 public:
  // Installs the handlers. `on_signal` runs on the main thread with the
  // signal's number, once per delivery. Fails without a pipe, or while
  // another QuitSignals exists.
  static Result<std::unique_ptr<QuitSignals>> install(std::function<void(int signal)> on_signal);
  // Restores the handlers that were there before.
  ~QuitSignals() override;

  static constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

 private:
  QuitSignals(std::function<void(int)> on_signal, int read_fd, int write_fd);
  void drain();

  std::function<void(int)> on_signal_;
  platform::UniqueFd read_end_;
  platform::UniqueFd write_end_;
  QSocketNotifier* notifier_;  // child of this
  struct sigaction previous_[3];
};

}  // namespace ferrow::app
