/*
 * Checks a path's type before and after opening it, then hands out the descriptor or a
 * size-limited copy of the content.
 */
#include "app/platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace ferrow::app {

std::optional<RegularFile> open_regular_file(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  // Should a FIFO replace the file after stat, O_NONBLOCK keeps this open from waiting for a
  // writer.
  platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd) return std::nullopt;
  // Refills st, so size and time describe the opened file, not the earlier path lookup.
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return RegularFile{std::move(fd), static_cast<int64_t>(st.st_size), static_cast<int64_t>(st.st_mtim.tv_sec)};
}

std::optional<std::string> read_small_regular_file(const std::string& path, uint64_t max_bytes) {
  auto file = open_regular_file(path);
  if (!file || static_cast<uint64_t>(file->size_bytes) > max_bytes) return std::nullopt;
  // One byte more than allowed shows a file that grew since fstat.
  auto bytes = platform::read_at_most(file->fd.get(), static_cast<size_t>(max_bytes) + 1,
                                      static_cast<size_t>(file->size_bytes));
  if (!bytes || bytes->size() > max_bytes) return std::nullopt;
  return std::move(*bytes);
}

}  // namespace ferrow::app
