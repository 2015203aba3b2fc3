/*
 * Opens a path into an owned descriptor, takes the file's type and size from that descriptor, and
 * reads bytes or folder names through one. open_no_follow does the open and the fstat;
 * open_regular passes its result on to require_regular, which hands it back or refuses it. The two
 * readers borrow a descriptor number and advance its offset, so a second call goes on where the
 * first stopped. Failures travel as errno values in the result.
 */
#include "platform/file.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace ferrow::platform {

bool holds_nul(const std::string& path) { return path.find('\0') != std::string::npos; }

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  // Without this test a self-move would close the descriptor and keep its number, to be closed a
  // second time later.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

int UniqueFd::release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

namespace {

FileType type_of(mode_t mode) {
  if (S_ISREG(mode)) return FileType::kRegular;
  if (S_ISDIR(mode)) return FileType::kDirectory;
  if (S_ISLNK(mode)) return FileType::kSymlink;
  return FileType::kOther;
}

FileStatus from_stat(const struct stat& st) {
  FileStatus s;
  s.type = type_of(st.st_mode);
  s.size_bytes = static_cast<int64_t>(st.st_size);
  s.mtime_secs = static_cast<int64_t>(st.st_mtim.tv_sec);
  s.dev = static_cast<uint64_t>(st.st_dev);
  s.ino = static_cast<uint64_t>(st.st_ino);
  return s;
}

}  // namespace

OsResult<OpenFile> open_no_follow(const std::string& path, int dir_fd) {
  if (holds_nul(path)) return std::unexpected(EINVAL);
  UniqueFd fd(::openat(dir_fd, path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return std::unexpected(errno);
  struct stat st;
  // errno is copied into the result before fd's destructor calls close, which could change it.
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(errno);
  return OpenFile{std::move(fd), type_of(st.st_mode), static_cast<int64_t>(st.st_size)};
}

// Takes the file by value, so a refused one is closed with the parameter and the caller gets only
// the error.
OsResult<OpenFile> require_regular(OpenFile file) {
  if (file.type == FileType::kDirectory) return std::unexpected(EISDIR);
  if (file.type != FileType::kRegular) return std::unexpected(EINVAL);
  return file;
}

OsResult<OpenFile> open_regular(const std::string& path, int dir_fd) {
  auto file = open_no_follow(path, dir_fd);
  if (!file) return file;
  return require_regular(std::move(*file));
}

OsResult<FileStatus> stat_at(const std::string& path, int dir_fd, bool follow_link) {
  if (holds_nul(path)) return std::unexpected(EINVAL);
  struct stat st;
  if (::fstatat(dir_fd, path.c_str(), &st, follow_link ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
    return std::unexpected(errno);
  }
  return from_stat(st);
}

OsResult<std::string> read_at_most(int fd, size_t max_bytes, size_t size_hint_bytes) {
  constexpr size_t kMinBuffer = 64 * 1024;
  std::string out;
  // One byte past the hint, so a file of exactly that size meets its end
  // without growing the buffer.
  out.resize(std::min(max_bytes, std::max(kMinBuffer, size_hint_bytes + 1)));
  size_t len = 0;
  while (len < max_bytes) {
    // Grows only a full buffer: with a cap of 100 KiB and no hint, 64 KiB becomes 100, not 128.
    // This also keeps the space left above zero; a read of 0 bytes returns 0, which would pass for
    // the end of the file.
    if (len == out.size()) out.resize(std::min(max_bytes, out.size() * 2));
    ssize_t n = ::read(fd, out.data() + len, out.size() - len);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    if (n == 0) break;
    len += static_cast<size_t>(n);
  }
  out.resize(len);
  return out;
}

OsResult<std::vector<std::string>> list_dir(int dir_fd) {
  // getdents64 on the descriptor itself: a DIR stream would cost a duplicate
  // descriptor and four more system calls per folder, and a scan lists every
  // folder it indexes.
  constexpr size_t kBufferBytes = 32 * 1024;
  auto buffer = std::make_unique_for_overwrite<char[]>(kBufferBytes);
  std::vector<std::string> names;
  for (bool first = true;; first = false) {
    ssize_t n = ::getdents64(dir_fd, buffer.get(), kBufferBytes);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && first) return std::unexpected(errno);
    if (n <= 0) break;  // the end, or a failure part-way: keep what was read
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const struct dirent64*>(buffer.get() + at);
      // Records vary in length, so d_reclen leads to the next one. The step comes before the skip
      // of "." and "..", whose continue would otherwise stay on the same record.
      at += e->d_reclen;
      const char* name = e->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      names.emplace_back(name);
    }
  }
  return names;
}

}  // namespace ferrow::platform
