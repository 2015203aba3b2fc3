/*
 * Lists folders and reads the status of their entries, either through an open descriptor or
 * through joined paths. In the real file system open_folder yields a descriptor, list_open_folder
 * reads the names from it and hands it to an FdDir, and later lookups in that folder are made
 * relative to it. The base-class defaults build a PathDir on the virtual list_dir and lstat
 * instead, so an implementation that overrides just the pure virtual methods still gets the rest.
 */
#include "platform/fs.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/file.h"

namespace ferrow::platform {
namespace {

class PathDir final : public OpenDir {
 public:
  PathDir(const FileSystem& fs, std::string path) : fs_(fs), path_(std::move(path)) {}
  OsResult<FileStatus> lstat(const std::string& name) const override {
    return fs_.lstat(path_ == "/" ? "/" + name : path_ + "/" + name);
  }

 private:
  // Held by reference, so the file system must outlive the folder object.
  const FileSystem& fs_;
  std::string path_;
};

class FdDir final : public OpenDir {
 public:
  explicit FdDir(UniqueFd fd) : fd_(std::move(fd)) {}  // Takes ownership of fd.
  OsResult<FileStatus> lstat(const std::string& name) const override { return stat_at(name, fd_.get(), false); }
  int fd() const override { return fd_.get(); }

 private:
  UniqueFd fd_;
};

// path relative to dir_fd when it is not absolute.
OsResult<UniqueFd> open_folder(const std::string& path, int dir_fd = AT_FDCWD, bool follow_link = false) {
  if (holds_nul(path)) return std::unexpected(EINVAL);
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow_link ? 0 : O_NOFOLLOW);
  UniqueFd fd(::openat(dir_fd, path.c_str(), flags));
  if (!fd) return std::unexpected(errno);
  return fd;
}

OsResult<std::unique_ptr<OpenDir>> list_open_folder(OsResult<UniqueFd> opened, const std::string& path) {
  if (!opened) return std::unexpected(opened.error());
  UniqueFd fd = std::move(*opened);
  auto names = platform::list_dir(fd.get());
  if (!names) return std::unexpected(names.error());
  // The names have to be read before this move, which leaves fd empty; a failed listing has
  // already returned and closed it.
  auto dir = std::make_unique<FdDir>(std::move(fd));
  dir->path = path;
  dir->names = std::move(*names);
  return dir;
}

std::string joined(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

class RealFileSystem final : public FileSystem {
 public:
  OsResult<FileStatus> lstat(const std::string& path) const override {
    return stat_at(path, AT_FDCWD, false);
  }

  OsResult<FileStatus> stat(const std::string& path) const override {
    return stat_at(path, AT_FDCWD, true);
  }

  OsResult<std::vector<std::string>> list_dir(const std::string& path) const override {
    auto fd = open_folder(path);
    if (!fd) return std::unexpected(fd.error());
    // The qualifier is needed: plain list_dir would find this class's own method, which takes a
    // path. The descriptor closes on return, once the names are copied out.
    return platform::list_dir(fd->get());
  }

  OsResult<std::unique_ptr<OpenDir>> open_dir(const std::string& path) const override {
    return list_open_folder(open_folder(path), path);
  }

  OsResult<std::unique_ptr<OpenDir>> open_dir_following(const std::string& path) const override {
    return list_open_folder(open_folder(path, AT_FDCWD, true), path);
  }

  OsResult<std::unique_ptr<OpenDir>> open_dir_in(const OpenDir& parent, const std::string& name) const override {
    // A parent without a descriptor, or a name of several components, goes to the base default,
    // qualified so that this override does not call itself; the default comes back to this class's
    // open_dir with the joined path.
    if (parent.fd() < 0 || name.find('/') != std::string::npos) return FileSystem::open_dir_in(parent, name);
    return list_open_folder(open_folder(name, parent.fd()), joined(parent.path, name));
  }

  OsResult<FileStatus> stat_in(const OpenDir& parent, const std::string& relative) const override {
    // fstatat ignores the folder descriptor for an absolute path, so "/b" under "/a" would be
    // looked up from the root; the default joins the two to "/a//b", which names b inside "/a".
    if (parent.fd() < 0 || relative.starts_with('/')) return FileSystem::stat_in(parent, relative);
    return stat_at(relative, parent.fd(), true);
  }
};

}  // namespace

OsResult<std::unique_ptr<OpenDir>> FileSystem::open_dir(const std::string& path) const {
  auto names = list_dir(path);
  if (!names) return std::unexpected(names.error());
  auto dir = std::make_unique<PathDir>(*this, path);
  dir->path = path;
  dir->names = std::move(*names);
  return dir;
}

OsResult<std::unique_ptr<OpenDir>> FileSystem::open_dir_following(const std::string& path) const {
  return open_dir(path);
}

OsResult<std::unique_ptr<OpenDir>> FileSystem::open_dir_in(const OpenDir& parent, const std::string& name) const {
  return open_dir(joined(parent.path, name));
}

OsResult<FileStatus> FileSystem::stat_in(const OpenDir& parent, const std::string& relative) const {
  return stat(joined(parent.path, relative));
}

const FileSystem& real_fs() {
  static const RealFileSystem fs;
  return fs;
}

}  // namespace ferrow::platform
