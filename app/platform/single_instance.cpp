/*
 * Lets one process own an instance folder and lets later launches signal it. The folder is
 * prepared first, then claim takes the file lock and only its holder listens on the socket. A
 * launch that gets a null instance can call sendReopen, whose line travels through accept and read
 * to the callback. The server side runs on Qt signals, while the sending side blocks up to a
 * deadline.
 */
#include "app/platform/single_instance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/os_error.h"

namespace ferrow::app {

namespace {

using platform::os_error_text;
using platform::UniqueFd;

std::string cannot(const std::string& what, const std::filesystem::path& path, int errnum) {
  return "Ferrow cannot " + what + " " + path.string() + ": " + os_error_text(errnum);
}

std::string refusal(const std::filesystem::path& folder, const std::string& why) {
  return "Ferrow cannot use its folder " + folder.string() + ": " + why;
}

QString socketName(const std::filesystem::path& folder) {
  return QString::fromStdString((folder / "socket").string());
}

}  // namespace

Result<std::filesystem::path> prepareInstanceFolder(const Environment& env,
                                                    const std::filesystem::path& tmp) {
  const auto runtime = env.runtimeDir();
  const std::filesystem::path folder =
      runtime ? std::filesystem::path(*runtime) / "Ferrow" : tmp / ("Ferrow-" + std::to_string(::geteuid()));
  // An existing folder is accepted here, as the checks below judge it either way.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return fail(cannot("create its folder", folder, errno));
  }
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return fail(cannot("use its folder", folder, errno));
  if (S_ISLNK(st.st_mode)) return fail(refusal(folder, "it is a link"));
  if (!S_ISDIR(st.st_mode)) return fail(refusal(folder, "it is not a folder"));
  // Opened without following a link, then judged by what was opened, so the
  // folder cannot be swapped between the check and the use.
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return fail(cannot("use its folder", folder, errno));
  if (::fstat(fd.get(), &st) != 0) return fail(cannot("use its folder", folder, errno));
  if (st.st_uid != ::geteuid()) return fail(refusal(folder, "it belongs to another user"));
  // The mask covers the setuid, setgid and sticky bits too, so 01700 is reset just as 0755 is.
  // Working on the descriptor after the owner check changes the very folder that was judged.
  if ((st.st_mode & 07777) != 0700 && ::fchmod(fd.get(), 0700) != 0) {
    return fail(cannot("protect its folder", folder, errno));
  }
  return folder;
}

Result<std::unique_ptr<SingleInstance>> SingleInstance::claim(const std::filesystem::path& folder,
                                                              Executor& timers) {
  const auto lock_path = folder / "lock";
  UniqueFd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!lock) return fail(cannot("open", lock_path, errno));
  if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    // Not an error: a null pointer inside a successful result tells the caller that the lock is
    // taken.
    if (errno == EWOULDBLOCK) return std::unique_ptr<SingleInstance>();
    return fail(cannot("lock", lock_path, errno));
  }
  // The instance owns the lock from here, so a failed listen below gives it up on return.
  std::unique_ptr<SingleInstance> instance(new SingleInstance(std::move(lock), timers));
  // A socket file left by a crashed first instance; the lock says none runs.
  QLocalServer::removeServer(socketName(folder));
  // Must come before listen, which applies the access rights when it creates the socket.
  instance->server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!instance->server_->listen(socketName(folder))) {
    return fail("Ferrow cannot listen on " + (folder / "socket").string() + ": " +
                instance->server_->errorString().toStdString());
  }
  return instance;
}

SingleInstance::SingleInstance(UniqueFd lock, Executor& timers)
    : lock_(std::move(lock)), timers_(timers), server_(new QLocalServer(this)) {
  connect(server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

SingleInstance::~SingleInstance() = default;

void SingleInstance::accept() {
  // One signal may stand for several waiting connections, so they are taken until none is left.
  while (QLocalSocket* client = server_->nextPendingConnection()) {
    connect(client, &QLocalSocket::readyRead, this, [this, client] { read(client); });
    connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
    // A client that never finishes its line is dropped, not waited for.
    timers_.postAfter(kClientTimeout, [client = QPointer<QLocalSocket>(client)] {
      if (client) {
        client->abort();
        client->deleteLater();
      }
    });
    // The line may have arrived before readyRead was connected, and then no further signal need
    // announce it.
    read(client);
  }
}

// One line per client, then the connection ends; anything but "reopen" is
// ignored.
void SingleInstance::read(QLocalSocket* client) {
  // A part such as "reo" stays buffered until the next readyRead. Once 64 bytes are there without
  // a newline the client is dropped, so an endless line cannot hold the connection.
  if (client->canReadLine()) {
    const QByteArray line = client->readLine(kMaxLineBytes);
    // The line is already copied, so the client can be closed before the callback runs. Deletion
    // is deferred because this may be running inside one of the client's own signals.
    client->abort();
    client->deleteLater();
    if (line == "reopen\n" && on_reopen_) on_reopen_();
  } else if (client->bytesAvailable() >= kMaxLineBytes) {
    client->abort();
    client->deleteLater();
  }
}

Status sendReopen(const std::filesystem::path& folder, std::chrono::milliseconds timeout) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + timeout;
  // All waits share one deadline: with a timeout of 1000 ms and 980 ms gone, 20 ms remain. The
  // floor of 0 matters because Qt takes -1 as no time limit.
  auto remaining_ms = [&] {
    return int(std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count()));
  };
  QLocalSocket socket;
  for (;;) {
    socket.connectToServer(socketName(folder));
    if (socket.waitForConnected(remaining_ms())) break;
    if (Clock::now() >= deadline) {
      return fail("Ferrow is already running but does not answer: " + socket.errorString().toStdString());
    }
    QThread::msleep(20);  // the first instance holds the lock but listens only a moment later
  }
  socket.write("reopen\n");
  while (socket.bytesToWrite() > 0) {
    if (!socket.waitForBytesWritten(remaining_ms())) {
      return fail("Ferrow is already running but does not answer: " + socket.errorString().toStdString());
    }
  }
  socket.disconnectFromServer();
  return {};
}

}  // namespace ferrow::app
