// Plain-text reading for extraction, and opening the entry that extraction
// tested.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file.h"
#include "platform/fs.h"
#include "util/result.h"

namespace ferrow::extract {

// What a format handler gives the dispatcher: text, nothing (the file holds
// no text it can read) or an error message.
using HandlerResult = Result<std::optional<std::string>>;

// Stored text is cut to this many bytes, at a character boundary.
inline constexpr size_t kMaxTextBytes = 1 << 20;
// read_text never reads more than this from a file.
inline constexpr size_t kMaxReadBytes = 2 << 20;
// A NUL among this many first bytes marks a file that is not text.
inline constexpr size_t kNulWindowBytes = 8192;

// Opens path read-only without following a final link or blocking on a FIFO.
// Nothing when the path is not (or no longer) a regular file, or, when tested
// is given, not the entry whose status was tested: whatever was put in its
// place is never read. A tested folder (an iWork package) opens as that
// folder. Open failures give "{} (os error {})".
Result<std::optional<platform::OpenFile>> open_tested(const std::string& path,
                                                      const platform::FileStatus* tested);

// Bytes as text: UTF-16 after a byte-order mark (FF FE little-endian, FE FF
// big-endian), else nothing when a NUL lies in the first 8,192 bytes, else
// UTF-8. Invalid sequences and unpaired surrogates become U+FFFD.
std::optional<std::string> decode_text(std::string_view bytes);

// The text of a file's first 2 MiB, by decode_text. See open_tested for
// tested and the errors; a read error gives its "{} (os error {})" text.
HandlerResult read_text(const std::string& path, const platform::FileStatus* tested = nullptr);

}  // namespace ferrow::extract
