// One Ferrow per user: two processes must never index one database or fight
// over a global key. The first process holds an flock on "lock" in the
// instance folder and listens on the local socket "socket" beside it; a
// second launch finds the lock taken, sends "reopen" and ends. The lock dies
// with its process, so a crash leaves no stale guard; a stale socket file is
// replaced by the next first instance.
//
// The instance folder is $XDG_RUNTIME_DIR/Ferrow, or without that variable
// /tmp/Ferrow-<uid>; either is the user's own, mode 0700, and never a link.
#pragma once

#include <QObject>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/platform/environment.h"
#include "app/platform/executor.h"
#include "core/src/util/result.h"
#include "platform/file.h"

class QLocalServer;
class QLocalSocket;

namespace ferrow::app {

// Creates the instance folder when missing and makes sure it is a folder of
// this user's with mode 0700 (a wider mode is narrowed). Fails on a link, on
// someone else's folder or on anything that is not a folder. `tmp` stands in
// for /tmp in tests.
Result<std::filesystem::path> prepareInstanceFolder(const Environment& env,
                                                    const std::filesystem::path& tmp = "/tmp");

class SingleInstance final : public QObject {
  Q_OBJECT

 public:
  // How long a client may stay connected without sending its line.
  static constexpr std::chrono::seconds kClientTimeout{2};
  // The longest line read; longer ones are dropped.
  static constexpr qint64 kMaxLineBytes = 64;

  // Takes the lock in `folder` and starts listening. Null when another
  // process holds the lock (this one is a second launch); an error when the
  // lock or the socket cannot be set up. `timers` (the main thread's) runs
  // the client timeouts. Main thread.
  static Result<std::unique_ptr<SingleInstance>> claim(const std::filesystem::path& folder,
                                                       Executor& timers);
  ~SingleInstance() override;

  // Runs on the main thread for every client that sent the line "reopen".
  void setOnReopen(std::function<void()> on_reopen) { on_reopen_ = std::move(on_reopen); }

 private:
  SingleInstance(platform::UniqueFd lock, Executor& timers);
  void accept();
  void read(QLocalSocket* client);

  platform::UniqueFd lock_;  // holds the flock for the life of the process
  Executor& timers_;
  QLocalServer* server_;  // child of this
  std::function<void()> on_reopen_;
};

// A second launch: tells the first instance in `folder` to come forward.
// Waits at most `timeout` for it (it may still be starting).
Status sendReopen(const std::filesystem::path& folder, std::chrono::milliseconds timeout);

}  // namespace ferrow::app
