#include "excerpt.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <unordered_map>

#include "util/unicode.h"

namespace ferrow::excerpt {
namespace {

constexpr size_t kWorkBufferBytes = 32768;
constexpr int kRawDeflateWindowBits = -15;  // negative: no zlib header or trailer

// zlib counts input in uInt; longer inputs are fed in slices of this size.
constexpr size_t kMaxSliceBytes = UINT_MAX;

void refill(z_stream& zs, std::string_view input, size_t& fed) {
  if (zs.avail_in != 0 || fed == input.size()) return;
  size_t slice = std::min(input.size() - fed, kMaxSliceBytes);
  // zlib never writes through next_in.
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data() + fed));
  zs.avail_in = static_cast<uInt>(slice);
  fed += slice;
}

struct DeflateGuard {
  z_stream* zs;
  ~DeflateGuard() { deflateEnd(zs); }
};

struct InflateGuard {
  z_stream* zs;
  ~InflateGuard() { inflateEnd(zs); }
};

}  // namespace

std::string compress(std::string_view text) {
  z_stream zs{};
  if (deflateInit2(&zs, 1, Z_DEFLATED, kRawDeflateWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  DeflateGuard guard{&zs};
  std::string out;
  out.reserve(text.size() / 3);
  char buf[kWorkBufferBytes];
  size_t fed = 0;
  for (;;) {
    refill(zs, text, fed);
    int flush = (fed == text.size()) ? Z_FINISH : Z_NO_FLUSH;
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = sizeof buf;
    int rc = deflate(&zs, flush);
    if (rc == Z_STREAM_ERROR) return {};
    out.append(buf, sizeof buf - zs.avail_out);
    if (rc == Z_STREAM_END) return out;
  }
}

std::optional<std::string> decompress(std::string_view bytes) {
  z_stream zs{};
  if (inflateInit2(&zs, kRawDeflateWindowBits) != Z_OK) return std::nullopt;
  InflateGuard guard{&zs};
  std::string out;
  char buf[kWorkBufferBytes];
  size_t fed = 0;
  while (out.size() < kMaxTextBytes) {
    refill(zs, bytes, fed);
    size_t room = std::min(sizeof buf, kMaxTextBytes - out.size());
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = static_cast<uInt>(room);
    int rc = inflate(&zs, Z_NO_FLUSH);
    out.append(buf, room - zs.avail_out);
    if (rc == Z_STREAM_END) break;
    // Z_BUF_ERROR here means the input ran out before the end of the stream.
    if (rc != Z_OK) return std::nullopt;
  }
  if (!unicode::is_valid_utf8(out)) return std::nullopt;
  return out;
}

namespace {

// Lower-case Latin-1 letters U+00E0..U+00FF and their plain letters; 0 keeps
// the character (æ, ð, ÷, ø, þ).
constexpr char kLatin1Fold[32] = {'a', 'a', 'a', 'a', 'a', 'a', 0,   'c', 'e', 'e', 'e',
                                  'e', 'i', 'i', 'i', 'i', 0,   'n', 'o', 'o', 'o', 'o',
                                  'o', 0,   0,   'u', 'u', 'u', 'u', 'y', 0,   'y'};

void append_folded(char32_t c, std::string& out) {
  if (c >= 0xE0 && c <= 0xFF && kLatin1Fold[c - 0xE0] != 0) {
    out.push_back(kLatin1Fold[c - 0xE0]);
  } else {
    unicode::append_utf8(c, out);
  }
}

// Replaces out with the folded form of text.
void fold_into(std::string_view text, std::string& out) {
  out.clear();
  std::string lowered;
  for (size_t i = 0; i < text.size();) {
    auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b >= 'A' && b <= 'Z' ? b + 32 : b));
      ++i;
      continue;
    }
    lowered.clear();
    unicode::append_lower(unicode::next_char(text, i), lowered);
    for (size_t k = 0; k < lowered.size();) append_folded(unicode::next_char(lowered, k), out);
  }
}

struct Word {
  size_t begin = 0;  // byte offsets into the text
  size_t end = 0;
};

constexpr size_t kNoTerm = SIZE_MAX;

std::vector<Word> cut_words(std::string_view text) {
  std::vector<Word> words;
  bool in_word = false;
  for (size_t i = 0; i < text.size();) {
    size_t at = i;
    bool word_char = unicode::is_alphanumeric(unicode::next_char(text, i));
    if (word_char && !in_word) {
      if (words.size() == kMaxWords) break;
      words.push_back({at, at});
    }
    if (word_char) words.back().end = i;
    in_word = word_char;
  }
  return words;
}

// For each word, the index of the first term it matches, or kNoTerm.
std::vector<size_t> match_words(std::string_view text, const std::vector<Word>& words,
                                const std::vector<std::string>& folded_terms, bool last_is_prefix) {
  std::vector<size_t> matched(words.size(), kNoTerm);
  if (folded_terms.empty()) return matched;
  std::unordered_map<std::string_view, size_t> first_index;
  for (size_t k = 0; k < folded_terms.size(); ++k) first_index.try_emplace(folded_terms[k], k);
  const std::string& last = folded_terms.back();
  std::string folded;
  for (size_t w = 0; w < words.size(); ++w) {
    fold_into(text.substr(words[w].begin, words[w].end - words[w].begin), folded);
    if (auto it = first_index.find(folded); it != first_index.end()) {
      matched[w] = it->second;
    } else if (last_is_prefix && folded.starts_with(last)) {
      matched[w] = folded_terms.size() - 1;
    }
  }
  return matched;
}

// The first word of the earliest window of `width` words holding the most
// different terms; nothing when no window holds any.
std::optional<size_t> best_window(const std::vector<size_t>& matched, size_t term_count, size_t width) {
  std::vector<uint32_t> count(term_count, 0);
  size_t present = 0;
  auto add = [&](size_t term) {
    if (term != kNoTerm && count[term]++ == 0) ++present;
  };
  auto remove = [&](size_t term) {
    if (term != kNoTerm && --count[term] == 0) --present;
  };
  for (size_t w = 0; w < width; ++w) add(matched[w]);
  size_t best = 0, best_score = present;
  for (size_t s = 1; s + width <= matched.size(); ++s) {
    remove(matched[s - 1]);
    add(matched[s + width - 1]);
    if (present > best_score) {
      best = s;
      best_score = present;
    }
  }
  if (best_score == 0) return std::nullopt;
  return best;
}

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

void append_gap(std::string_view gap, std::string& out) {
  bool in_blank = false;
  size_t i = 0;
  for (size_t n = 0; n < kMaxGapChars && i < gap.size(); ++n) {
    size_t at = i;
    char32_t c = unicode::next_char(gap, i);
    bool blank = unicode::is_white_space(c) || is_control(c);
    if (blank && !in_blank) out.push_back(' ');
    if (!blank) out.append(gap.substr(at, i - at));
    in_blank = blank;
  }
}

}  // namespace

std::string fold(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  fold_into(text, out);
  return out;
}

std::string excerpt(std::string_view text, const std::vector<std::string>& terms, bool last_is_prefix,
                    size_t window) {
  std::vector<Word> words = cut_words(text);
  const size_t n = words.size();
  if (n == 0) return {};

  std::vector<std::string> folded_terms;
  for (const std::string& term : terms) {
    std::string f = fold(term);
    if (!f.empty()) folded_terms.push_back(std::move(f));
  }
  std::vector<size_t> matched = match_words(text, words, folded_terms, last_is_prefix);

  const size_t width = std::min(std::max(window, kMinWindowWords), n);
  size_t start = 0;
  if (auto best = best_window(matched, folded_terms.size(), width)) {
    size_t first_match = *best;
    while (matched[first_match] == kNoTerm) ++first_match;
    start = std::min(first_match - std::min(first_match, width / 4), n - width);
  }
  const size_t end = start + width;

  std::string out;
  if (start > 0) out += kEllipsis;
  for (size_t w = start; w < end; ++w) {
    if (w > start) append_gap(text.substr(words[w - 1].end, words[w].begin - words[w - 1].end), out);
    std::string_view word = text.substr(words[w].begin, words[w].end - words[w].begin);
    if (matched[w] != kNoTerm) {
      out += kMarkBegin;
      out += word;
      out += kMarkEnd;
    } else {
      out += word;
    }
  }
  if (end < n) out += kEllipsis;
  return out;
}

}  // namespace ferrow::excerpt
