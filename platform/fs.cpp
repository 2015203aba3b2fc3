#include "platform/fs.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/file.h"

namespace ferrow::platform {
namespace {

class RealFileSystem final : public FileSystem {
 public:
  OsResult<FileStatus> lstat(const std::string& path) const override {
    return stat_at(path, AT_FDCWD, false);
  }

  OsResult<FileStatus> stat(const std::string& path) const override {
    return stat_at(path, AT_FDCWD, true);
  }

  OsResult<std::vector<std::string>> list_dir(const std::string& path) const override {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return std::unexpected(errno);
    return platform::list_dir(fd.get());
  }
};

}  // namespace

const FileSystem& real_fs() {
  static const RealFileSystem fs;
  return fs;
}

}  // namespace ferrow::platform
