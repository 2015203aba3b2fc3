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
  const FileSystem& fs_;
  std::string path_;
};

class FdDir final : public OpenDir {
 public:
  explicit FdDir(UniqueFd fd) : fd_(std::move(fd)) {}  // Takes ownership of fd.
  OsResult<FileStatus> lstat(const std::string& name) const override { return stat_at(name, fd_.get(), false); }

 private:
  UniqueFd fd_;
};

OsResult<UniqueFd> open_folder(const std::string& path) {
  if (holds_nul(path)) return std::unexpected(EINVAL);
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return std::unexpected(errno);
  return fd;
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
    return platform::list_dir(fd->get());
  }

  OsResult<std::unique_ptr<OpenDir>> open_dir(const std::string& path) const override {
    auto opened = open_folder(path);
    if (!opened) return std::unexpected(opened.error());
    UniqueFd fd = std::move(*opened);
    auto names = platform::list_dir(fd.get());
    if (!names) return std::unexpected(names.error());
    auto dir = std::make_unique<FdDir>(std::move(fd));
    dir->names = std::move(*names);
    return dir;
  }
};

}  // namespace

OsResult<std::unique_ptr<OpenDir>> FileSystem::open_dir(const std::string& path) const {
  auto names = list_dir(path);
  if (!names) return std::unexpected(names.error());
  auto dir = std::make_unique<PathDir>(*this, path);
  dir->names = std::move(*names);
  return dir;
}

const FileSystem& real_fs() {
  static const RealFileSystem fs;
  return fs;
}

}  // namespace ferrow::platform
