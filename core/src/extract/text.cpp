/*
 * Opens a file, makes sure it is the entry that was tested earlier, and decodes its first bytes as
 * text. read_text runs the whole chain: open_tested, a bounded read, then decode_text. Failed
 * system calls become error texts, while a replaced entry or binary content gives an empty
 * optional.
 */
#include "extract/text.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/os_error.h"
#include "util/unicode.h"

namespace ferrow::extract {

Result<std::optional<platform::OpenFile>> open_tested(const std::string& path,
                                                      const platform::FileStatus* tested) {
  auto file = platform::open_no_follow(path);
  if (!file) {
    // A link put where the tested entry was: not followed, and not an error.
    if (file.error() == ELOOP) return std::nullopt;
    return fail(platform::os_error_text(file.error()));
  }
  // Without a tested status only a regular file is accepted.
  const bool folder_tested = tested != nullptr && tested->type == platform::FileType::kDirectory;
  if (file->type != (folder_tested ? platform::FileType::kDirectory : platform::FileType::kRegular)) {
    return std::nullopt;
  }
  if (tested != nullptr) {
    struct stat st;
    // The status comes from the open descriptor, not the path, so replacing the path after the
    // open cannot affect the comparison. Device and inode are compared together because inode
    // numbers are unique only within one file system.
    if (::fstat(file->fd.get(), &st) != 0) return fail(platform::os_error_text(errno));
    if (static_cast<uint64_t>(st.st_dev) != tested->dev || static_cast<uint64_t>(st.st_ino) != tested->ino) {
      return std::nullopt;
    }
  }
  return std::optional<platform::OpenFile>(std::move(*file));
}

std::optional<std::string> decode_text(std::string_view bytes) {
  // The byte-order mark must be checked before the NUL test, since UTF-16 text is full of zero
  // bytes: FF FE 41 00 decodes to "A" here but would be refused below.
  if (bytes.size() >= 2) {
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    const auto b1 = static_cast<unsigned char>(bytes[1]);
    if (b0 == 0xFF && b1 == 0xFE) return unicode::utf16_to_utf8(bytes.substr(2), false);
    if (b0 == 0xFE && b1 == 0xFF) return unicode::utf16_to_utf8(bytes.substr(2), true);
  }
  // substr shortens the window for small inputs. Empty input therefore passes and gives an empty
  // text, not nothing.
  if (bytes.substr(0, kNulWindowBytes).find('\0') != std::string_view::npos) return std::nullopt;
  return unicode::lossy_utf8(bytes);
}

HandlerResult read_text(const std::string& path, const platform::FileStatus* tested) {
  auto file = open_tested(path, tested);
  if (!file) return fail(std::move(file.error()));
  if (!*file) return std::nullopt;
  auto bytes = platform::read_at_most((*file)->fd.get(), kMaxReadBytes,
                                      static_cast<size_t>((*file)->size_bytes));
  if (!bytes) return fail(platform::os_error_text(bytes.error()));
  return decode_text(*bytes);
}

}  // namespace ferrow::extract
