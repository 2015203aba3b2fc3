// A file system in memory for tests that need failures a root-run CI cannot
// produce on a real disk: permission errors, drives that stop answering,
// listings that fail part-way. Paths are looked up exactly as given.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/fs.h"

namespace ferrow::testing {

class FakeFileSystem : public platform::FileSystem {
 public:
  // Adds a folder (and its missing parents) or a file with the given status
  // fields; adding to a folder appends to its listing in call order.
  void add_dir(const std::string& path, int64_t mtime_secs = 1, uint64_t ino = 0);
  void add_file(const std::string& path, int64_t size_bytes = 0, int64_t mtime_secs = 1, uint64_t ino = 0);
  void add_symlink(const std::string& path, const std::string& target);
  // Failures injected per path.
  void fail_lstat(const std::string& path, int errnum);
  void fail_list(const std::string& path, int errnum);
  // The listing returns only its first `count` names, as if reading stopped.
  void truncate_list(const std::string& path, size_t count);
  // Drops every failure injected for path, as if the drive answered again.
  void clear_failures(const std::string& path);
  // Removes path and, for a folder, everything below it.
  void remove(const std::string& path);
  // Renames path (and everything below it) to a new path in an existing
  // folder, keeping device, inode and times, as a rename on one drive does.
  void move(const std::string& from, const std::string& to);
  platform::FileStatus* status(const std::string& path);

  platform::OsResult<platform::FileStatus> lstat(const std::string& path) const override;
  platform::OsResult<platform::FileStatus> stat(const std::string& path) const override;
  platform::OsResult<std::vector<std::string>> list_dir(const std::string& path) const override;
  // Lists the folder a chain of links ends in.
  platform::OsResult<std::unique_ptr<platform::OpenDir>> open_dir_following(const std::string& path) const override;

 private:
  struct Node {
    platform::FileStatus status;
    std::string link_target;
    std::vector<std::string> children;
  };
  void attach(const std::string& path);

  std::map<std::string, Node> nodes_;
  std::map<std::string, int> lstat_errors_;
  std::map<std::string, int> list_errors_;
  std::map<std::string, size_t> truncated_;
  uint64_t next_ino_ = 1000;
};

}  // namespace ferrow::testing
