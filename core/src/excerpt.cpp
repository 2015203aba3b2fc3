#include "excerpt.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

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
  bool ascii = true;
};

constexpr size_t kNoTerm = SIZE_MAX;

constexpr bool is_ascii_word_byte(unsigned char b) {
  return (b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
}

// A folded word holds no ASCII character but lower-case letters and digits:
// lower-case mappings of letters are letters. A term that holds another one
// never matches.
bool can_match(std::string_view folded_term) {
  return std::none_of(folded_term.begin(), folded_term.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x80 && !is_ascii_word_byte(b);
  });
}

// The folded terms, and how many different ones any word can match: the
// highest score a window can reach.
struct Terms {
  Terms(const std::vector<std::string>& terms, bool last_prefix) {
    for (const std::string& term : terms) {
      std::string f = fold(term);
      if (!f.empty()) folded.push_back(std::move(f));
    }
    last_is_prefix = last_prefix && !folded.empty();
    for (size_t k = 0; k < folded.size(); ++k) {
      // An equal earlier term takes the word, unless the last term takes
      // it as a longer prefix.
      const bool first_of_its_form = std::find(folded.begin(), folded.begin() + k, folded[k]) == folded.begin() + k;
      const bool by_prefix = last_is_prefix && k + 1 == folded.size();
      if (can_match(folded[k]) && (first_of_its_form || by_prefix)) ++reachable;
    }
  }

  // The index of the first term the word matches, or kNoTerm.
  size_t match(std::string_view word, bool ascii, std::string& scratch) const {
    std::string_view form = word;
    if (!ascii) {
      fold_into(word, scratch);
      form = scratch;
    }
    // An ASCII word folds to its ASCII lower case.
    auto same = [&](std::string_view term, size_t n) {
      for (size_t i = 0; i < n; ++i) {
        char c = form[i];
        if (ascii && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        if (c != term[i]) return false;
      }
      return true;
    };
    for (size_t k = 0; k < folded.size(); ++k) {
      if (folded[k].size() == form.size() && same(folded[k], form.size())) return k;
    }
    const std::string& last = folded.back();
    if (last_is_prefix && last.size() <= form.size() && same(last, last.size())) return folded.size() - 1;
    return kNoTerm;
  }

  std::vector<std::string> folded;
  bool last_is_prefix = false;
  size_t reachable = 0;
};

// The text's words, each with the term it matches, read only as far as
// asked: an excerpt often needs no more than the words up to its window.
class Words {
 public:
  Words(std::string_view text, const Terms& terms) : text_(text), terms_(terms) {}

  // At least n words have been read; false when the text (or the words that
  // take part) ends before.
  bool ensure(size_t n) {
    while (words_.size() < n) {
      if (!read_one()) return false;
    }
    return true;
  }
  size_t size() const { return words_.size(); }
  const Word& operator[](size_t i) const { return words_[i]; }
  size_t matched(size_t i) const { return matched_[i]; }

 private:
  bool read_one() {
    if (words_.size() == kMaxWords) return false;
    Word w;
    bool in_word = false;
    while (pos_ < text_.size()) {
      const size_t at = pos_;
      const auto b = static_cast<unsigned char>(text_[at]);
      bool word_char;
      if (b < 0x80) {
        word_char = is_ascii_word_byte(b);
        ++pos_;
      } else {
        word_char = unicode::is_alphanumeric(unicode::next_char(text_, pos_));
      }
      if (word_char && !in_word) w.begin = at;
      if (!word_char && in_word) {
        pos_ = at;
        break;
      }
      if (word_char) {
        w.end = pos_;
        w.ascii = w.ascii && b < 0x80;
      }
      in_word = word_char;
    }
    if (!in_word) return false;  // no word before the end
    words_.push_back(w);
    const std::string_view word = text_.substr(w.begin, w.end - w.begin);
    matched_.push_back(terms_.reachable == 0 ? kNoTerm : terms_.match(word, w.ascii, scratch_));
    return true;
  }

  std::string_view text_;
  const Terms& terms_;
  size_t pos_ = 0;
  std::vector<Word> words_;
  std::vector<size_t> matched_;
  std::string scratch_;
};

// The first word of the earliest window of `width` words holding the most
// different terms; nothing when no window holds any. Stops reading once a
// window holds every term a word can match: no later one scores higher.
std::optional<size_t> best_window(Words& words, const Terms& terms, size_t width) {
  std::vector<uint32_t> count(terms.folded.size(), 0);
  size_t present = 0;
  auto add = [&](size_t term) {
    if (term != kNoTerm && count[term]++ == 0) ++present;
  };
  auto remove = [&](size_t term) {
    if (term != kNoTerm && --count[term] == 0) --present;
  };
  for (size_t w = 0; w < width; ++w) add(words.matched(w));
  size_t best = 0, best_score = present;
  for (size_t s = 1; best_score < terms.reachable && words.ensure(s + width); ++s) {
    remove(words.matched(s - 1));
    add(words.matched(s + width - 1));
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
  const Terms folded_terms(terms, last_is_prefix);
  Words words(text, folded_terms);
  const size_t wanted = std::max(window, kMinWindowWords);
  words.ensure(wanted);
  if (words.size() == 0) return {};
  const size_t width = std::min(wanted, words.size());  // fewer words: the text has no more

  size_t start = 0;
  if (auto best = best_window(words, folded_terms, width)) {
    size_t first_match = *best;
    while (words.matched(first_match) == kNoTerm) ++first_match;
    start = first_match - std::min(first_match, width / 4);
    if (!words.ensure(start + width)) start = words.size() - width;  // lowered to N - W
  }
  const size_t end = start + width;
  const bool more = words.ensure(end + 1);

  std::string out;
  if (start > 0) out += kEllipsis;
  for (size_t w = start; w < end; ++w) {
    if (w > start) append_gap(text.substr(words[w - 1].end, words[w].begin - words[w - 1].end), out);
    std::string_view word = text.substr(words[w].begin, words[w].end - words[w].begin);
    if (words.matched(w) != kNoTerm) {
      out += kMarkBegin;
      out += word;
      out += kMarkEnd;
    } else {
      out += word;
    }
  }
  if (more) out += kEllipsis;
  return out;
}

}  // namespace ferrow::excerpt
