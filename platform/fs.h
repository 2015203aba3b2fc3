// File-system access the core needs, behind an interface so tests can replace
// it: CI runs as root, so unreadable folders and drives that stop answering
// are produced by a fake, not with chmod.
//
// Every failure carries the operating-system error number; turn it into text
// with os_error_text (platform/os_error.h). Paths are byte strings; one that
// holds a NUL byte fails with EINVAL, since the system would read only the
// part before it.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

namespace ferrow::platform {

enum class FileType { kRegular, kDirectory, kSymlink, kOther };

struct FileStatus {
  FileType type = FileType::kOther;
  int64_t size_bytes = 0;
  int64_t mtime_secs = 0;  // whole seconds since 1970
  uint64_t dev = 0;        // full device number of this system
  uint64_t ino = 0;
  uint32_t flags = 0;  // file flags; this system has none, fakes may set them
};

// Set in FileStatus::flags on a cloud placeholder whose data is not on disk.
inline constexpr uint32_t kDatalessFlag = 0x40000000;

template <class T>
using OsResult = std::expected<T, int>;  // the error is an errno value

// A folder opened once for its listing and for the status of its entries.
class OpenDir {
 public:
  virtual ~OpenDir() = default;
  // Status of the entry called name (one path component) of this folder; a
  // final symbolic link is not followed.
  virtual OsResult<FileStatus> lstat(const std::string& name) const = 0;
  // The open descriptor, or -1 when this folder is read through paths.
  virtual int fd() const { return -1; }

  std::string path;  // as given to open_dir
  std::vector<std::string> names;  // raw, as list_dir gives them
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Status of the path itself; a final symbolic link is not followed.
  virtual OsResult<FileStatus> lstat(const std::string& path) const = 0;
  // Status with symbolic links followed.
  virtual OsResult<FileStatus> stat(const std::string& path) const = 0;
  // Raw names of a folder's entries (no "." or ".."), in listing order. The
  // folder is opened with O_NOFOLLOW, so a folder swapped for a link is never
  // listed. A failure to open fails the call; a failure part-way through the
  // listing returns the names read before it.
  virtual OsResult<std::vector<std::string>> list_dir(const std::string& path) const = 0;
  // The folder's names as list_dir, kept open so that each entry's status
  // does not resolve the folder's path again (the real file system asks
  // relative to the open folder). This default goes through list_dir and
  // lstat of path + "/" + name.
  virtual OsResult<std::unique_ptr<OpenDir>> open_dir(const std::string& path) const;
  // open_dir with a final symbolic link followed: only for a root, a folder
  // the user chose, which may be a link to it. The names stay those of the
  // path given; folders inside are opened with open_dir_in, never through a
  // link. This default follows nothing.
  virtual OsResult<std::unique_ptr<OpenDir>> open_dir_following(const std::string& path) const;
  // open_dir of parent's entry called name (one component), and stat of a
  // path relative to parent. The real file system asks relative to the open
  // parent, so a walk resolves no full path per folder; these defaults go
  // through open_dir and stat of the joined path.
  virtual OsResult<std::unique_ptr<OpenDir>> open_dir_in(const OpenDir& parent, const std::string& name) const;
  virtual OsResult<FileStatus> stat_in(const OpenDir& parent, const std::string& relative) const;
};

// The real file system. Stateless; safe from any thread.
const FileSystem& real_fs();

}  // namespace ferrow::platform
