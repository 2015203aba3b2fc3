#include "platform/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ferrow::platform {
namespace {

FileStatus from_stat(const struct stat& st) {
  FileStatus s;
  if (S_ISREG(st.st_mode)) {
    s.type = FileType::kRegular;
  } else if (S_ISDIR(st.st_mode)) {
    s.type = FileType::kDirectory;
  } else if (S_ISLNK(st.st_mode)) {
    s.type = FileType::kSymlink;
  }
  s.size_bytes = static_cast<int64_t>(st.st_size);
  s.mtime_secs = static_cast<int64_t>(st.st_mtim.tv_sec);
  s.dev = static_cast<uint64_t>(st.st_dev);
  s.ino = static_cast<uint64_t>(st.st_ino);
  return s;
}

class RealFileSystem final : public FileSystem {
 public:
  OsResult<FileStatus> lstat(const std::string& path) const override {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return std::unexpected(errno);
    return from_stat(st);
  }

  OsResult<FileStatus> stat(const std::string& path) const override {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::unexpected(errno);
    return from_stat(st);
  }

  OsResult<std::vector<std::string>> list_dir(const std::string& path) const override {
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::unexpected(errno);
    DIR* dir = ::fdopendir(fd);  // Takes ownership of fd on success.
    if (dir == nullptr) {
      int err = errno;
      ::close(fd);
      return std::unexpected(err);
    }
    std::vector<std::string> names;
    for (;;) {
      errno = 0;
      const dirent* e = ::readdir(dir);
      if (e == nullptr) break;  // end, or a failure part-way: keep what was read
      const char* n = e->d_name;
      if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
      names.emplace_back(n);
    }
    ::closedir(dir);
    return names;
  }
};

}  // namespace

const FileSystem& real_fs() {
  static const RealFileSystem fs;
  return fs;
}

}  // namespace ferrow::platform
