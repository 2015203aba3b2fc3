// Opening and reading files of outside origin. Every open uses O_NOFOLLOW,
// O_NONBLOCK and O_CLOEXEC and is checked with fstat afterwards: a path that
// was swapped for a link is never followed (ELOOP), a FIFO never blocks the
// open, and no descriptor leaks into a child process. A path holding a NUL
// byte fails with EINVAL: the system would read only the part before it.
#pragma once

#include <fcntl.h>

#include <cstddef>
#include <string>
#include <vector>

#include "platform/fs.h"

namespace ferrow::platform {

// The path holds a NUL byte, so no system call may be given it.
bool holds_nul(const std::string& path);

// Owns one file descriptor and closes it on destruction.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}  // Takes ownership of fd.
  ~UniqueFd();
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  // Gives up ownership without closing.
  int release();
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

struct OpenFile {
  UniqueFd fd;
  FileType type = FileType::kOther;  // of the open descriptor (fstat)
  int64_t size_bytes = 0;
};

// Opens `path` (relative to dir_fd when it is not absolute) read-only and
// fstats the descriptor. A final symbolic link fails with ELOOP.
OsResult<OpenFile> open_no_follow(const std::string& path, int dir_fd = AT_FDCWD);

// As open_no_follow, but only a regular file is kept: a folder fails with
// EISDIR, anything else (FIFO, socket, device) with EINVAL.
OsResult<OpenFile> open_regular(const std::string& path, int dir_fd = AT_FDCWD);
// The same test on a file already open.
OsResult<OpenFile> require_regular(OpenFile file);

// Status of `path` (relative to dir_fd when it is not absolute); a final
// symbolic link is followed only when follow_link is set.
OsResult<FileStatus> stat_at(const std::string& path, int dir_fd, bool follow_link);

// Reads from the current offset to the end of the file, never more than
// max_bytes; interrupted and short reads are repeated. size_hint_bytes (the
// size fstat gave, say) only sizes the first buffer.
OsResult<std::string> read_at_most(int fd, size_t max_bytes, size_t size_hint_bytes = 0);

// Raw names of an open folder's entries (no "." or ".."), in listing order,
// read from the descriptor's current position (the start, for a folder just
// opened). dir_fd stays open and owned by the caller. A failure part-way
// returns the names read before it.
OsResult<std::vector<std::string>> list_dir(int dir_fd);

}  // namespace ferrow::platform
