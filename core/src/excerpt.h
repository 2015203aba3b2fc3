// The stored form of extracted text, and the short excerpt a content hit
// shows under its name.
//
// Stored text is the UTF-8 text as a raw deflate stream (no header, no
// checksum) at level 1. An excerpt is plain text in which each word that
// matches a query term stands between U+0002 and U+0003, with "…" (U+2026) at
// an end where the text goes on; the launcher highlights between the marks.
//
// Texts are valid UTF-8. Every function is pure and may run on any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ferrow::excerpt {

// decompress never produces more than this (1 MiB + 1 KiB).
inline constexpr size_t kMaxTextBytes = 1049600;
// Words past this count take no part in an excerpt.
inline constexpr size_t kMaxWords = 200001;
// Only the first characters of the text between two words are shown.
inline constexpr size_t kMaxGapChars = 40;
inline constexpr size_t kMinWindowWords = 4;

inline constexpr std::string_view kMarkBegin = "\x02";
inline constexpr std::string_view kMarkEnd = "\x03";
inline constexpr std::string_view kEllipsis = "\u2026";

// The raw deflate stream of text at level 1; empty when zlib fails.
std::string compress(std::string_view text);

// The text of a raw deflate stream, cut at kMaxTextBytes. Nothing when the
// stream is damaged or ends early, or when the (possibly cut) output is not
// valid UTF-8.
std::optional<std::string> decompress(std::string_view bytes);

// The comparison form of words and terms: each character lower-cased on its
// own (full mapping, no context rules), then Latin-1 letters with a grave,
// acute, circumflex, tilde, diaeresis, ring or cedilla made plain ASCII.
std::string fold(std::string_view text);

// The excerpt of `window` words (at least kMinWindowWords) of text around
// the first window holding the most different terms. Words match a term when
// their folded forms are equal; with last_is_prefix the last term also
// matches words that begin with it. Empty when the text holds no word.
std::string excerpt(std::string_view text, const std::vector<std::string>& terms, bool last_is_prefix,
                    size_t window);

}  // namespace ferrow::excerpt
