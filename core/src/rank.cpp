#include "rank.h"

#include <algorithm>
#include <array>
#include <limits>
#include <memory_resource>

#include "util/unicode.h"

namespace ferrow::rank {

namespace {

namespace uc = ferrow::unicode;

constexpr size_t npos = std::string_view::npos;

bool is_ascii_space(unsigned char b) { return b == ' ' || (b >= 0x09 && b <= 0x0D); }

bool is_ascii(std::string_view s) {
  unsigned char any = 0;
  for (char ch : s) any |= static_cast<unsigned char>(ch);
  return any < 0x80;
}

uint32_t clamp_u32(uint64_t n) {
  return n > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                  : static_cast<uint32_t>(n);
}

// Scratch memory of one match_name call: a stack block, then the heap.
class Arena {
 public:
  template <class C>
  C* take(size_t n) {
    return static_cast<C*>(mem_.allocate(std::max<size_t>(n, 1) * sizeof(C), alignof(C)));
  }

 private:
  std::array<std::byte, 4096> block_;
  std::pmr::monotonic_buffer_resource mem_{block_.data(), block_.size()};
};

// No character's lower-case form is more than twice as long as the character.
constexpr size_t kLowerGrowth = 2;

struct Normalized {
  size_t size = 0;       // bytes written
  size_t mark_size = 0;  // bytes of normalize(text[0, mark))
};

// Writes normalize(text) to out (room for kLowerGrowth × text.size() bytes).
// Also measures the output as the walk reached byte `mark` of text, before the
// white space pending there: normalizing that prefix of text gives exactly
// that prefix of the output.
Normalized normalize_to(std::string_view text, char* out, size_t mark) {
  Normalized r;
  r.mark_size = npos;
  char* o = out;
  bool pending_space = false;
  for (size_t i = 0; i < text.size();) {
    if (i == mark) r.mark_size = static_cast<size_t>(o - out);
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      ++i;
      if (is_ascii_space(b)) {
        pending_space = o != out;
        continue;
      }
      if (pending_space) *o++ = ' ';
      pending_space = false;
      *o++ = static_cast<char>(b >= 'A' && b <= 'Z' ? b + 32 : b);
      continue;
    }
    const char32_t c = uc::next_char(text, i);
    if (uc::is_white_space(c)) {
      pending_space = o != out;
      continue;
    }
    if (pending_space) *o++ = ' ';
    pending_space = false;
    o += uc::encode_lower(c, o);
  }
  r.size = static_cast<size_t>(o - out);
  if (r.mark_size == npos) r.mark_size = r.size;
  return r;
}

// Position of the '.' that stem() cuts at, or npos.
size_t stem_cut(std::string_view name) {
  size_t dot = name.rfind('.');
  return dot == 0 ? npos : dot;
}

// The properties that decide where name words begin, as bits.
using CharClass = uint8_t;
constexpr CharClass kAlpha = 1, kNumeric = 2, kLower = 4, kUpper = 8;

constexpr std::array<CharClass, 128> kAsciiClass = [] {
  std::array<CharClass, 128> t{};
  for (int c = 0; c < 128; ++c) {
    if (c >= 'a' && c <= 'z') t[c] = kAlpha | kLower;
    if (c >= 'A' && c <= 'Z') t[c] = kAlpha | kUpper;
    if (c >= '0' && c <= '9') t[c] = kNumeric;
  }
  return t;
}();

CharClass classify_non_ascii(char32_t c) {
  return static_cast<CharClass>((uc::is_alphabetic(c) ? kAlpha : 0) | (uc::is_numeric(c) ? kNumeric : 0) |
                                (uc::is_lowercase(c) ? kLower : 0) | (uc::is_uppercase(c) ? kUpper : 0));
}

inline CharClass classify(char32_t c) { return c < 0x80 ? kAsciiClass[c] : classify_non_ascii(c); }
inline bool is_alnum(CharClass c) { return (c & (kAlpha | kNumeric)) != 0; }

// prev is the class of the preceding character; 0 (not alphanumeric) stands
// for none.
bool begins_word(CharClass prev, CharClass c) {
  if (!is_alnum(c)) return false;
  if (!is_alnum(prev)) return true;
  return ((prev & kLower) && (c & kUpper)) || ((prev & kAlpha) && (c & kNumeric)) ||
         ((prev & kNumeric) && (c & kAlpha));
}

// The words of a name: its lower-cased alphanumeric characters, cut where a
// word begins in the name as stored.
struct Words {
  const char* text = nullptr;
  const size_t* ends = nullptr;  // end of each word in text
  size_t count = 0;

  std::string_view operator[](size_t k) const {
    size_t begin = k == 0 ? 0 : ends[k - 1];
    return {text + begin, ends[k] - begin};
  }
};

Words cut_words(std::string_view name, bool ascii, Arena& arena) {
  char* text = arena.take<char>(kLowerGrowth * name.size());
  size_t* ends = arena.take<size_t>(name.size());
  size_t size = 0, count = 0;
  CharClass prev = 0;
  for (size_t i = 0; i < name.size();) {
    const char32_t c = ascii ? static_cast<unsigned char>(name[i++]) : uc::next_char(name, i);
    const CharClass cls = classify(c);
    if (begins_word(prev, cls) && size > 0) ends[count++] = size;
    if (is_alnum(cls)) {
      if (c < 0x80) {
        text[size++] = static_cast<char>(c | ((cls & kUpper) ? 0x20 : 0));
      } else {
        size += uc::encode_lower(c, text + size);
      }
    }
    prev = cls;
  }
  if (size > 0) ends[count++] = size;
  return {text, ends, count};
}

// Calls f on each piece of q cut at every U+0020, empty pieces included;
// stops early when f returns false. Returns whether no call returned false.
template <class F>
bool for_each_piece(std::string_view q, F f) {
  for (size_t begin = 0;;) {
    size_t end = q.find(' ', begin);
    if (!f(q.substr(begin, end == npos ? npos : end - begin))) return false;
    if (end == npos) return true;
    begin = end + 1;
  }
}

// Every piece of q, reduced to its alphanumeric characters, begins a word,
// in order. Score: the number of words plus 4 for every word skipped.
std::optional<NameMatch> word_stage(std::string_view q, const Words& words, Arena& arena) {
  char* alnum = arena.take<char>(q.size());
  size_t w = 0;
  uint64_t skipped = 0;
  bool ok = for_each_piece(q, [&](std::string_view piece) {
    size_t len = 0;
    for (size_t i = 0; i < piece.size();) {
      size_t start = i;
      if (is_alnum(classify(uc::next_char(piece, i)))) {
        std::copy(piece.data() + start, piece.data() + i, alnum + len);
        len += i - start;
      }
    }
    if (len == 0) return true;
    const std::string_view want(alnum, len);
    for (size_t j = w; j < words.count; ++j) {
      if (words[j].starts_with(want)) {
        skipped += j - w;
        w = j + 1;
        return true;
      }
    }
    return false;
  });
  if (!ok) return std::nullopt;
  return NameMatch{clamp_u32(words.count + 4 * skipped), MatchKind::Word};
}

// Keeps three rows of the optimal-string-alignment table.
template <class C>
std::optional<size_t> osa(std::basic_string_view<C> a, std::basic_string_view<C> b, size_t max, size_t* rows) {
  const size_t la = a.size(), lb = b.size();
  size_t* two_up = rows;
  size_t* up = two_up + (lb + 1);
  size_t* cur = up + (lb + 1);
  for (size_t j = 0; j <= lb; ++j) up[j] = j;
  for (size_t i = 1; i <= la; ++i) {
    cur[0] = i;
    size_t row_min = std::numeric_limits<size_t>::max();
    for (size_t j = 1; j <= lb; ++j) {
      size_t d = std::min({up[j] + 1, cur[j - 1] + 1, up[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      if (i >= 2 && j >= 2 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d = std::min(d, two_up[j - 2] + 1);
      cur[j] = d;
      row_min = std::min(row_min, d);
    }
    if (lb > 0 && row_min > max) return std::nullopt;
    std::swap(two_up, up);
    std::swap(up, cur);
  }
  const size_t d = up[lb];
  if (d > max) return std::nullopt;
  return d;
}

bool length_gap_exceeds(size_t la, size_t lb, size_t max) { return (la > lb ? la - lb : lb - la) > max; }

// The texts the fuzzy stages compare, as characters: bytes when everything is
// ASCII, else scalar values.
template <class C>
struct FuzzyInput {
  std::basic_string_view<C> q;          // the query without white space
  std::basic_string_view<C> name;       // the normalized name without white space
  std::basic_string_view<C> name_stem;  // its stem (cut on the normalized name), a prefix of name
  std::basic_string_view<C> first_word;
  std::basic_string_view<C> initials;  // first character of every word
};

template <class C>
bool initials_match(const FuzzyInput<C>& in) {
  if (in.q.size() > in.initials.size()) return false;
  size_t from = 0;
  for (C c : in.q) {
    size_t at = in.initials.find(c, from);
    if (at == npos) return false;
    from = at + 1;
  }
  return true;
}

// Finds the query's characters in the name for the characters-in-order
// stage. For each query position k it is asked with ever larger `from` (a
// later start only lands later, position by position), so it remembers where
// it last landed and reads the name at most once per query character: the
// stage then costs time in proportion to the name's length, not its square,
// which matters for an application's name from a desktop entry (up to a
// megabyte). Answers for any `from` are right, only slower out of order.
template <class C>
class ForwardFinder {
 public:
  ForwardFinder(std::basic_string_view<C> q, std::basic_string_view<C> name, Arena& arena)
      : q_(q), name_(name), from_(arena.take<size_t>(q.size())), found_(arena.take<size_t>(q.size())) {
    std::fill(from_, from_ + q.size(), npos);
  }

  // The first position at or after `from` of the query's k-th character, or npos.
  size_t find(size_t k, size_t from) {
    if (from_[k] == npos || from < from_[k] || from > found_[k]) {
      from_[k] = from;
      found_[k] = name_.find(q_[k], from);
    }
    return found_[k];
  }

 private:
  std::basic_string_view<C> q_, name_;
  size_t* from_;   // the `from` the last search of each position started at; npos: none yet
  size_t* found_;  // what it found
};

// Characters of the query in order in the name, with at most half the query's
// length in gaps. Score: 100, 10 per gap, plus the start position.
template <class C>
std::optional<NameMatch> in_order_match(const FuzzyInput<C>& in, Arena& arena) {
  const size_t max_gaps = in.q.size() / 2;
  ForwardFinder<C> finder(in.q, in.name, arena);
  for (size_t p = finder.find(0, 0); p != npos; p = finder.find(0, p + 1)) {
    size_t pos = p, gaps = 0;
    for (size_t k = 1; k < in.q.size() && gaps <= max_gaps; ++k) {
      size_t at = finder.find(k, pos + 1);
      // Matching from a later start only lands later: no start can succeed.
      if (at == npos) return std::nullopt;
      if (at != pos + 1) ++gaps;
      pos = at;
    }
    if (gaps <= max_gaps) return NameMatch{clamp_u32(100 + 10 * uint64_t{gaps} + p), MatchKind::Fuzzy};
  }
  return std::nullopt;
}

template <class C>
std::optional<NameMatch> fuzzy_stages(const FuzzyInput<C>& in, Arena& arena) {
  const size_t n = in.q.size();
  if (n < 2) return std::nullopt;
  if (initials_match(in)) return NameMatch{clamp_u32(in.initials.size() + 10), MatchKind::Fuzzy};
  if (n == 2) return std::nullopt;
  if (auto m = in_order_match(in, arena)) return m;
  if (n == 3) return std::nullopt;
  const size_t bound = n < 8 ? 1 : 2;
  const std::basic_string_view<C> against[] = {in.name, in.name_stem, in.first_word};
  const size_t count = in.initials.empty() ? 2 : 3;  // a name without words has no first word
  std::optional<size_t> best;
  size_t* rows = nullptr;
  for (size_t k = 0; k < count; ++k) {
    if (length_gap_exceeds(n, against[k].size(), bound)) continue;
    if (rows == nullptr) rows = arena.take<size_t>(3 * (std::max(in.name.size(), in.first_word.size()) + 1));
    auto d = osa(in.q, against[k], bound, rows);
    if (d && (!best || *d < *best)) best = d;
  }
  if (!best) return std::nullopt;
  return NameMatch{clamp_u32(500 + 50 * uint64_t{*best}), MatchKind::Fuzzy};
}

// Writes the characters of text without white space to out (room for
// text.size()); returns how many, and in *mark_count how many came before
// byte `mark`.
template <class C>
size_t chars_without_space(std::string_view text, C* out, size_t mark = npos, size_t* mark_count = nullptr) {
  size_t n = 0;
  for (size_t i = 0; i < text.size();) {
    if (i == mark) *mark_count = n;
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      ++i;
      if (!is_ascii_space(b)) out[n++] = static_cast<C>(b);
      continue;
    }
    const char32_t c = uc::next_char(text, i);
    if (!uc::is_white_space(c)) out[n++] = static_cast<C>(c);
  }
  if (mark_count != nullptr && mark >= text.size()) *mark_count = n;
  return n;
}

// C is char only when the query and the name are ASCII.
template <class C>
std::optional<NameMatch> run_fuzzy(std::string_view q, std::string_view nn, const Words& words, Arena& arena) {
  using View = std::basic_string_view<C>;
  C* qc = arena.take<C>(q.size());
  const size_t q_len = chars_without_space(q, qc);
  if (q_len < 2) return std::nullopt;  // refused before the name is converted
  C* nc = arena.take<C>(nn.size());
  size_t stem_len = 0;
  const size_t n_len = chars_without_space(nn, nc, stem_cut(nn), &stem_len);
  C* initials = arena.take<C>(words.count);
  for (size_t k = 0; k < words.count; ++k) {
    size_t i = 0;
    initials[k] = static_cast<C>(uc::next_char(words[k], i));
  }
  View first_word;
  if (words.count > 0) {
    C* wc = arena.take<C>(words[0].size());
    first_word = View(wc, chars_without_space(words[0], wc));
  }
  return fuzzy_stages(FuzzyInput<C>{View(qc, q_len), View(nc, n_len), View(nc, stem_len), first_word,
                                    View(initials, words.count)},
                      arena);
}

}  // namespace

std::string_view kind_name(MatchKind kind) {
  switch (kind) {
    case MatchKind::Exact: return "exact";
    case MatchKind::Prefix: return "prefix";
    case MatchKind::Word: return "word";
    case MatchKind::Substring: return "substring";
    case MatchKind::Fuzzy: return "fuzzy";
  }
  return "fuzzy";
}

std::string normalize(std::string_view text) {
  std::string out(kLowerGrowth * text.size(), '\0');
  out.resize(normalize_to(text, out.data(), npos).size);
  return out;
}

std::string_view stem(std::string_view name) { return name.substr(0, stem_cut(name)); }

std::optional<NameMatch> match_name(std::string_view q, std::string_view name) {
  if (q.empty()) return std::nullopt;
  Arena arena;
  char* nn_buf = arena.take<char>(kLowerGrowth * name.size());
  const Normalized norm = normalize_to(name, nn_buf, stem_cut(name));
  const std::string_view nn(nn_buf, norm.size), ns = nn.substr(0, norm.mark_size);
  if (nn == q) return NameMatch{0, MatchKind::Exact};
  if (ns == q) return NameMatch{1, MatchKind::Exact};
  if (nn.starts_with(q)) return NameMatch{clamp_u32(nn.size() - q.size()), MatchKind::Prefix};

  const bool ascii = is_ascii(name);
  const Words words = cut_words(name, ascii, arena);
  if (words.count > 0) {
    if (auto m = word_stage(q, words, arena)) return m;
  }
  if (size_t at = nn.find(q); at != npos) return NameMatch{clamp_u32(at), MatchKind::Substring};
  if (q.find(' ') != npos &&
      for_each_piece(q, [&](std::string_view piece) { return nn.find(piece) != npos; })) {
    return NameMatch{1000, MatchKind::Substring};
  }
  if (ascii && is_ascii(q)) return run_fuzzy<char>(q, nn, words, arena);
  return run_fuzzy<char32_t>(q, nn, words, arena);
}

std::optional<size_t> osa_distance(std::u32string_view a, std::u32string_view b, size_t max) {
  if (length_gap_exceeds(a.size(), b.size(), max)) return std::nullopt;
  std::vector<size_t> rows(3 * (b.size() + 1));
  return osa(a, b, max, rows.data());
}

SortKey sort_key(const NameMatch& match, std::string_view name) {
  return SortKey{match.kind, match.score, uc::char_count(name), normalize(name)};
}

std::strong_ordering compare(const Candidate& a, const Candidate& b) {
  if (auto c = sort_key(a.match, a.name) <=> sort_key(b.match, b.name); c != 0) return c;
  return a.path <=> b.path;
}

}  // namespace ferrow::rank
