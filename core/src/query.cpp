/*
 * Turns the text of a search box into a structured Query, and a Query into an FTS5 expression or
 * JSON. parse splits the text into tokens and offers each unquoted key:value token to
 * Builder::modifier; whatever that declines is kept as ordinary search text, so a mistyped
 * modifier is searched for rather than reported. Builder collects terms, phrases, filters and the
 * joined text, and finish hands them over. fts_content_expr uses only the terms and phrases,
 * leaving the filters to its caller.
 */
#include "query.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include <nlohmann/json.hpp>

#include "rank.h"
#include "util/unicode.h"

namespace ferrow::query {

namespace {

namespace uc = ferrow::unicode;

constexpr size_t npos = std::string_view::npos;

// Kind words of the ext:, type: and kind: modifiers. Lists are separated by
// single spaces; extensions are added in the order shown.
struct KindRow {
  std::string_view words;
  std::string_view extensions;
  bool folders_only;
};

// The first row whose words contain the value wins, so a word should stand in one row only. A
// value such as "pptx" that is in no word list is taken as an extension itself.
constexpr KindRow kKinds[] = {
    {"app application", "app", false},
    {"code source",
     "rs swift c h cc cpp hpp m mm py js ts tsx jsx go java kt rb php cs sh zsh pl lua sql r scala dart", false},
    {"archive", "zip tar gz tgz bz2 xz 7z rar dmg iso", false},
    {"text", "txt md markdown rtf", false},
    {"slides powerpoint presentation", "ppt pptx key odp", false},
    {"sheet excel spreadsheet", "xls xlsx csv numbers ods", false},
    {"doc word", "doc docx rtf pages odt", false},
    {"audio music", "mp3 m4a aac wav aiff aif flac ogg opus", false},
    {"video movie", "mov mp4 m4v avi mkv webm mpg mpeg", false},
    {"image images photo picture", "jpg jpeg png heic heif gif tif tiff webp bmp raw cr2 nef dng svg", false},
    {"dir folder folders", "", true},
};

// Calls f on every piece of a list separated by single spaces.
template <class F>
void for_each_word(std::string_view list, F f) {
  while (!list.empty()) {
    size_t end = list.find(' ');
    // When no space is left, end is npos and substr yields the whole remainder.
    f(list.substr(0, end));
    list = end == npos ? std::string_view() : list.substr(end + 1);
  }
}

bool list_has(std::string_view list, std::string_view word) {
  bool found = false;
  for_each_word(list, [&](std::string_view w) { found = found || w == word; });
  return found;
}

struct Token {
  std::string text;
  bool quoted = false;
};

// Splits at white space outside double quotes. Quotes are dropped; a closing
// quote, or one left open at the end, makes the token quoted.
std::vector<Token> tokenize(std::string_view text) {
  // A quote pair anywhere marks the whole token: a"b c"d becomes the single quoted token "ab cd".
  // Empty tokens are dropped, so "" on its own yields nothing.
  std::vector<Token> tokens;
  Token cur;
  bool in_quotes = false;
  for (size_t i = 0; i < text.size();) {
    const size_t start = i;
    // next_char moves i past the character, so the bytes from start to i are copied unchanged,
    // however many it takes.
    const char32_t c = uc::next_char(text, i);
    if (c == U'"') {
      if (in_quotes) cur.quoted = true;
      in_quotes = !in_quotes;
    } else if (!in_quotes && uc::is_white_space(c)) {
      if (!cur.text.empty()) tokens.push_back(std::move(cur));
      cur = Token{};
    } else {
      cur.text.append(text.substr(start, i - start));
    }
  }
  if (!cur.text.empty()) {
    cur.quoted = cur.quoted || in_quotes;
    tokens.push_back(std::move(cur));
  }
  return tokens;
}

void add_kind_or_extension(std::string_view value, Filters& f) {
  std::string v = uc::ascii_lower(value);
  // Leading dots are dropped, so ".PDF" and "pdf" mean the same. For a value of dots alone the
  // search gives npos, and min turns that into an empty rest instead of an out-of-range substr.
  const std::string_view rest = std::string_view(v).substr(std::min(v.find_first_not_of('.'), v.size()));
  for (const KindRow& row : kKinds) {
    if (!list_has(row.words, rest)) continue;
    if (row.folders_only) f.folders_only = true;
    // Extensions add up over several modifiers: "ext:pdf kind:archive" accepts pdf as well as all
    // archive types.
    for_each_word(row.extensions, [&](std::string_view ext) { f.extensions.emplace_back(ext); });
    return;
  }
  f.extensions.emplace_back(rest);
}

// Digits with at most one point ("1." and ".5" too), read as a double.
std::optional<double> read_decimal(std::string_view number) {
  if (number.empty() || number == "." || std::count(number.begin(), number.end(), '.') > 1) return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value,
                                         std::chars_format::fixed);
  if (ec == std::errc::result_out_of_range) {
    // No exponent, so only a huge whole part overflows; anything else is tiny.
    const bool huge = number.substr(0, number.find('.')).find_first_not_of('0') != npos;
    // Infinity survives the multiplication by the unit, so read_size saturates it to the largest
    // uint64_t.
    return huge ? std::numeric_limits<double>::infinity() : 0.0;
  }
  // Requires the whole text to be consumed, so a number with trailing characters is refused rather
  // than cut short.
  if (ec != std::errc() || end != number.data() + number.size()) return std::nullopt;
  return value;
}

// One-letter and two-letter units are decimal and the "ib" units binary: 1k is 1000 bytes, 1kib is
// 1024. The empty name lets a bare number count as bytes; an unknown unit gives nullopt.
std::optional<double> size_unit(std::string_view unit) {
  struct Unit {
    std::string_view name;
    double multiplier;
  };
  static constexpr Unit kUnits[] = {
      {"", 1},         {"b", 1},         {"k", 1e3},           {"kb", 1e3},       {"m", 1e6},
      {"mb", 1e6},     {"g", 1e9},       {"gb", 1e9},          {"t", 1e12},       {"tb", 1e12},
      {"kib", 1024.0}, {"mib", 1048576.0}, {"gib", 1073741824.0},
  };
  for (const Unit& u : kUnits) {
    if (u.name == unit) return u.multiplier;
  }
  return std::nullopt;
}

std::optional<SizeBound> read_size(std::string_view value) {
  SizeBound bound;
  struct Prefix {
    std::string_view text;
    SizeOp op;
  };
  // Two-character operators first; no operator means at least the value.
  static constexpr Prefix kOps[] = {{">=", SizeOp::Ge}, {"<=", SizeOp::Le}, {"<", SizeOp::Lt}, {">", SizeOp::Gt}};
  // Order matters: if ">" were tried first on ">=5mb", the leftover "=5mb" would not start with a
  // digit and the size would be refused.
  for (const Prefix& p : kOps) {
    if (value.starts_with(p.text)) {
      bound.op = p.op;
      value.remove_prefix(p.text.size());
      break;
    }
  }
  // Tokens end at white space, so there is none around the number or the unit.
  const std::string rest = uc::ascii_lower(value);
  // Splits at the first character that is neither digit nor point: ">=1.5MB" leaves "1.5mb", cut
  // into "1.5" and "mb", which gives 1500000 bytes. Without a number the first part is empty and
  // read_decimal refuses it.
  const size_t number_len = std::min(rest.find_first_not_of("0123456789."), rest.size());
  const auto number = read_decimal(std::string_view(rest).substr(0, number_len));
  const auto multiplier = size_unit(std::string_view(rest).substr(number_len));
  if (!number || !multiplier) return std::nullopt;
  const double bytes = *number * *multiplier;
  // 2^64: every double at or above it saturates.
  constexpr double kTwoTo64 = 18446744073709551616.0;
  // Converting a double of 2^64 or more to uint64_t is undefined, so the limit is tested first.
  // Smaller values lose their fraction.
  bound.bytes = bytes >= kTwoTo64 ? std::numeric_limits<uint64_t>::max() : static_cast<uint64_t>(bytes);
  return bound;
}

std::optional<int64_t> read_age_secs(std::string_view value) {
  // A leading "<" or "<=" is optional and changes nothing, since the value is an age limit anyway:
  // "<7d" and "7d" both give 604800.
  value.remove_prefix(std::min(value.find_first_not_of("<="), value.size()));
  const std::string rest = uc::ascii_lower(value);
  if (rest.empty()) return std::nullopt;
  struct Word {
    std::string_view word;
    int64_t secs;
  };
  // These are lengths in seconds, not calendar dates: "today" is the span of 24 hours.
  static constexpr Word kWords[] = {
      {"today", 86400}, {"yesterday", 172800}, {"week", 604800}, {"month", 2592000}, {"year", 31536000},
  };
  for (const Word& w : kWords) {
    if (w.word == rest) return w.secs;
  }
  const size_t digits = std::min(rest.find_first_not_of("0123456789"), rest.size());
  // Takes digits followed by exactly one unit letter: "2w" gives 1209600, while "7", "d" and
  // "7days" are refused.
  if (digits == 0 || rest.size() != digits + 1) return std::nullopt;
  int64_t unit_secs;
  switch (rest.back()) {
    case 'h': unit_secs = 3600; break;
    case 'd': unit_secs = 86400; break;
    case 'w': unit_secs = 604800; break;
    case 'm': unit_secs = 2592000; break;  // a month of 30 days
    case 'y': unit_secs = 31536000; break;
    default: return std::nullopt;
  }
  int64_t count = 0;
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + digits, count);
  if (ec != std::errc() || end != rest.data() + digits) return std::nullopt;
  int64_t secs;
  // A count that fits int64_t can still overflow once multiplied; it is refused like any other
  // unreadable age.
  if (__builtin_mul_overflow(count, unit_secs, &secs)) return std::nullopt;
  return secs;
}

class Builder {
 public:
  void plain(std::string_view token, bool quoted) {
    std::string n = rank::normalize(token);
    // A token that normalizes to nothing leaves no trace, neither a term nor a part of the text.
    if (n.empty()) return;
    // Must come before the push_back, which moves n away. A quoted token becomes a phrase only if
    // it still has a space after normalizing; a quoted single word is a plain term.
    add_text_part(n);
    (quoted && n.find(' ') != npos ? q_.phrases : q_.terms).push_back(std::move(n));
  }

  // Whether the modifier took the token.
  bool modifier(std::string_view key, std::string_view value) {
    Filters& f = q_.filters;
    if (key == "in" || key == "folder") {
      // A repeated folder, size or date modifier replaces the earlier one, unlike extensions,
      // which accumulate.
      f.folder = std::string(value);
    } else if (key == "ext" || key == "type" || key == "kind") {
      add_kind_or_extension(value, f);
    } else if (key == "name") {
      f.names_only = true;
      std::string n = rank::normalize(value);
      add_text_part(n);
      q_.terms.push_back(std::move(n));
    } else if (key == "size") {
      auto bound = read_size(value);
      // Returning false hands the token back to parse, so "size:big" is searched for as text,
      // colon included.
      if (!bound) return false;
      f.size = *bound;
    } else if (key == "date" || key == "mod" || key == "modified") {
      auto secs = read_age_secs(value);
      if (!secs) return false;
      f.modified_within_secs = *secs;
    } else {
      return false;
    }
    return true;
  }

  // Callable only on an expiring Builder, because it moves the query out. Sorting puts equal
  // extensions side by side, as unique removes only adjacent duplicates.
  Query finish() && {
    auto& ext = q_.filters.extensions;
    std::sort(ext.begin(), ext.end());
    ext.erase(std::unique(ext.begin(), ext.end()), ext.end());
    return std::move(q_);
  }

 private:
  void add_text_part(std::string_view part) {
    // Tests the count of parts, not the length of the text, so an empty part from name: is still
    // followed by a separator.
    if (parts_ > 0) q_.text.push_back(' ');
    q_.text.append(part);
    ++parts_;
  }

  Query q_;
  size_t parts_ = 0;
};

}  // namespace

std::string_view size_op_name(SizeOp op) {
  switch (op) {
    case SizeOp::Gt: return "Gt";
    case SizeOp::Ge: return "Ge";
    case SizeOp::Lt: return "Lt";
    case SizeOp::Le: return "Le";
  }
  return "Ge";
}

bool Filters::is_empty() const {
  return extensions.empty() && !folders_only && !names_only && !folder && !size && !modified_within_secs;
}

Query parse(std::string_view text) {
  Builder b;
  for (const Token& t : tokenize(text)) {
    // Quoting switches modifiers off: "ext:pdf" in quotes is searched for as text.
    if (!t.quoted) {
      // Splits at the first colon, so in:/a:b keeps "/a:b" as its value. With nothing after the
      // colon, as in "ext:", the token stays plain text.
      if (size_t colon = t.text.find(':'); colon != npos && colon + 1 < t.text.size()) {
        const std::string key = uc::ascii_lower(std::string_view(t.text).substr(0, colon));
        if (b.modifier(key, std::string_view(t.text).substr(colon + 1))) continue;
      }
    }
    b.plain(t.text, t.quoted);
  }
  return std::move(b).finish();
}

namespace {

// Inside a double-quoted FTS5 string only a doubled quote is special, so no
// text between the quotes can change the expression.
std::string double_quotes(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  for (char ch : s) {
    if (ch == '"') out.push_back('"');
    out.push_back(ch);
  }
  return out;
}

bool has_token_char(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    if (uc::is_token_char(uc::next_char(s, i))) return true;
  }
  return false;
}

}  // namespace

// Joins all pieces with AND, phrases first. The terms big and report give "big" AND "report"*,
// where the star also matches longer words. Returns nullopt when no piece has a token character.
std::optional<std::string> fts_content_expr(const Query& query) {
  std::string expr;
  auto add = [&](std::string_view piece, bool prefix) {
    // A piece the tokenizer reads as no token would make the whole AND empty.
    if (!has_token_char(piece)) return;
    if (!expr.empty()) expr += " AND ";
    const std::string escaped = double_quotes(piece);
    expr += '"';
    expr += escaped;
    expr += '"';
    // Very short pieces get no star, as one or two characters would match a great many words.
    if (prefix && uc::char_count(escaped) > 2) expr.push_back('*');
  };
  for (const std::string& phrase : query.phrases) add(phrase, false);
  for (size_t k = 0; k < query.terms.size(); ++k) {
    // Only the last term, which may still be being typed, can match as a prefix, and not when
    // there are phrases. If that term is skipped for lack of a token character, no other piece
    // takes over the star.
    add(query.terms[k], query.phrases.empty() && k + 1 == query.terms.size());
  }
  if (expr.empty()) return std::nullopt;
  return expr;
}

nlohmann::json query_to_json(const Query& query) {
  using nlohmann::json;
  const Filters& f = query.filters;
  json size = nullptr;
  // A size bound becomes a pair such as ["Ge", 1500000]. Unset optional filters are written as
  // null, so their keys are present in every reply.
  if (f.size) size = json::array({std::string(size_op_name(f.size->op)), f.size->bytes});
  json filters = {
      {"extensions", f.extensions},
      {"folders_only", f.folders_only},
      {"names_only", f.names_only},
      {"folder", f.folder ? json(*f.folder) : json(nullptr)},
      {"size", std::move(size)},
      {"modified_within_secs", f.modified_within_secs ? json(*f.modified_within_secs) : json(nullptr)},
  };
  return json{
      {"text", query.text},
      {"terms", query.terms},
      {"phrases", query.phrases},
      {"filters", std::move(filters)},
  };
}

}  // namespace ferrow::query
