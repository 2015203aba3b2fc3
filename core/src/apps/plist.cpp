#include "apps/plist.h"

#include <plist/plist.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <memory>

#include "util/unicode.h"

namespace ferrow::apps {
namespace {

constexpr std::string_view kBinaryMagic = "bplist00";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool is_ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// ---- XML, through libplist -------------------------------------------------

struct PlistFree {
  void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
struct MallocFree {
  void operator()(void* p) const { std::free(p); }
};
using MallocText = std::unique_ptr<char, MallocFree>;

// libplist recurses once per nesting level (a few dozen stack bytes each) and
// has no limit of its own, so a deep list could exhaust a thread's stack. This
// over-counts rather than under-counts: every start tag that is not closed on
// the spot nests, and only comments, CDATA, declarations and processing
// instructions are passed over as a whole.
bool xml_nesting_within(std::string_view s, size_t max_depth) {
  size_t depth = 0;
  for (size_t i = s.find('<'); i != std::string_view::npos; i = s.find('<', i)) {
    std::string_view rest = s.substr(i);
    std::string_view closer = ">";
    if (rest.starts_with("<!--")) {
      closer = "-->";
    } else if (rest.starts_with("<![CDATA[")) {
      closer = "]]>";
    } else if (rest.starts_with("<?")) {
      closer = "?>";
    }
    size_t end = s.find(closer, i + 1);
    if (end == std::string_view::npos) return true;  // unterminated: libplist refuses it
    if (closer == ">" && rest[1] != '!') {
      if (rest[1] == '/') {
        if (depth > 0) --depth;
      } else if (s[end - 1] != '/' && ++depth > max_depth) {
        return false;
      }
    }
    i = end + closer.size();
  }
  return true;
}

PlistValue from_libplist(plist_t node) {
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      uint8_t b = 0;
      plist_get_bool_val(node, &b);
      return b != 0;
    }
    case PLIST_STRING: {
      char* raw = nullptr;
      plist_get_string_val(node, &raw);
      MallocText text(raw);
      if (!text) return std::monostate{};
      return unicode::lossy_utf8(text.get());
    }
    default:
      return std::monostate{};
  }
}

// ---- binary ----------------------------------------------------------------

// The top-level dictionary of a binary list, read directly: only its keys and
// scalar values are looked at, so no nesting is ever followed.
class BinaryReader {
 public:
  explicit BinaryReader(std::string_view s) : s_(s) {}

  std::optional<PlistDict> read() {
    if (s_.size() < kBinaryMagic.size() + kTrailerBytes || !s_.starts_with(kBinaryMagic)) return std::nullopt;
    size_t t = s_.size() - kTrailerBytes;
    offset_size_ = static_cast<unsigned char>(s_[t + 6]);
    ref_size_ = static_cast<unsigned char>(s_[t + 7]);
    uint64_t count = uint_at(t + 8, 8), top = uint_at(t + 16, 8), table = uint_at(t + 24, 8);
    if (offset_size_ < 1 || offset_size_ > 8 || ref_size_ < 1 || ref_size_ > 8) return std::nullopt;
    if (table < kBinaryMagic.size() || table > t || count == 0 || count > (t - table) / offset_size_ ||
        top >= count) {
      return std::nullopt;
    }
    table_ = table;
    count_ = count;
    return read_top_dict(top);
  }

 private:
  static constexpr size_t kTrailerBytes = 32;

  // Big-endian unsigned integer of `width` bytes at `at`; the caller checked
  // the bounds.
  uint64_t uint_at(size_t at, size_t width) const {
    uint64_t v = 0;
    for (size_t k = 0; k < width; ++k) v = (v << 8) | static_cast<unsigned char>(s_[at + k]);
    return v;
  }

  // Offset of object `ref`, or nothing when it lies outside the object area.
  std::optional<size_t> object_at(uint64_t ref) const {
    if (ref >= count_) return std::nullopt;
    uint64_t off = uint_at(table_ + ref * offset_size_, offset_size_);
    if (off < kBinaryMagic.size() || off >= table_) return std::nullopt;
    return off;
  }

  // The element count of the object whose marker is at `at`, and where its
  // contents start; nothing when the count runs past the object area.
  std::optional<std::pair<uint64_t, size_t>> count_at(size_t at) const {
    uint64_t n = static_cast<unsigned char>(s_[at]) & 0x0F;
    size_t body = at + 1;
    if (n == 0x0F) {
      if (body >= table_) return std::nullopt;
      auto marker = static_cast<unsigned char>(s_[body]);
      if ((marker & 0xF0) != 0x10 || (marker & 0x0F) > 3) return std::nullopt;
      size_t width = size_t{1} << (marker & 0x0F);
      if (width > table_ - body - 1) return std::nullopt;
      n = uint_at(body + 1, width);
      body += 1 + width;
    }
    return std::pair{n, body};
  }

  // A string object (ASCII or UTF-16), or nothing for any other object.
  std::optional<std::string> string_at(size_t at) const {
    auto type = static_cast<unsigned char>(s_[at]) >> 4;
    if (type != 0x5 && type != 0x6) return std::nullopt;
    auto counted = count_at(at);
    if (!counted) return std::nullopt;
    auto [n, body] = *counted;
    uint64_t unit = type == 0x5 ? 1 : 2;
    if (n > (table_ - body) / unit) return std::nullopt;
    std::string_view raw = s_.substr(body, n * unit);
    return type == 0x5 ? unicode::lossy_utf8(raw) : unicode::utf16_to_utf8(raw, true);
  }

  PlistValue value_at(size_t at) const {
    auto marker = static_cast<unsigned char>(s_[at]);
    if (marker == 0x08) return false;
    if (marker == 0x09) return true;
    if (auto text = string_at(at)) return std::move(*text);
    return std::monostate{};
  }

  std::optional<PlistDict> read_top_dict(uint64_t top) const {
    auto at = object_at(top);
    if (!at || (static_cast<unsigned char>(s_[*at]) >> 4) != 0xD) return std::nullopt;
    auto counted = count_at(*at);
    if (!counted) return std::nullopt;
    auto [n, refs] = *counted;
    if (n > (table_ - refs) / ref_size_ / 2) return std::nullopt;
    PlistDict dict;
    for (uint64_t k = 0; k < n; ++k) {
      auto key_at = object_at(uint_at(refs + k * ref_size_, ref_size_));
      auto value_at_ = object_at(uint_at(refs + (n + k) * ref_size_, ref_size_));
      if (!key_at || !value_at_) return std::nullopt;
      auto key = string_at(*key_at);
      if (!key) return std::nullopt;
      dict.insert_or_assign(std::move(*key), value_at(*value_at_));
    }
    return dict;
  }

  std::string_view s_;
  size_t offset_size_ = 0, ref_size_ = 0;
  uint64_t table_ = 0, count_ = 0;
};

// ---- old text format -------------------------------------------------------

// { key = value; ... } with quoted or bare strings, ( arrays ), < hex data >
// and C comments. `s` is valid UTF-8.
class TextReader {
 public:
  explicit TextReader(std::string_view s) : s_(s) {}

  std::optional<PlistDict> read() {
    if (!skip_space() || !at('{')) return std::nullopt;
    PlistDict dict;
    if (!dictionary(1, &dict) || !skip_space() || i_ != s_.size()) return std::nullopt;
    return dict;
  }

 private:
  bool at(char c) const { return i_ < s_.size() && s_[i_] == c; }

  // White space and comments; false on an unterminated block comment.
  bool skip_space() {
    while (i_ < s_.size()) {
      std::string_view rest = s_.substr(i_);
      if (is_ascii_space(s_[i_])) {
        ++i_;
      } else if (rest.starts_with("//")) {
        size_t eol = s_.find('\n', i_);
        i_ = eol == std::string_view::npos ? s_.size() : eol + 1;
      } else if (rest.starts_with("/*")) {
        size_t end = s_.find("*/", i_ + 2);
        if (end == std::string_view::npos) return false;
        i_ = end + 2;
      } else {
        break;
      }
    }
    return true;
  }

  static bool is_bare_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || c == '/' || c == ':' || c == '.' || c == '-';
  }

  // Reads a value at depth; stores it into *out when out is not null.
  bool value(size_t depth, PlistValue* out) {
    if (depth > kMaxPlistDepth || i_ >= s_.size()) return false;
    char c = s_[i_];
    if (c == '{') return dictionary(depth, nullptr);
    if (c == '(') return array(depth);
    if (c == '<') return data();
    auto text = string();
    if (!text) return false;
    if (out) *out = std::move(*text);
    return true;
  }

  bool dictionary(size_t depth, PlistDict* out) {
    if (depth > kMaxPlistDepth) return false;
    ++i_;  // '{'
    for (;;) {
      if (!skip_space()) return false;
      if (at('}')) {
        ++i_;
        return true;
      }
      auto key = string();
      if (!key || !skip_space() || !at('=')) return false;
      ++i_;
      PlistValue v;
      if (!skip_space() || !value(depth + 1, out ? &v : nullptr) || !skip_space() || !at(';')) return false;
      ++i_;
      if (out) out->insert_or_assign(std::move(*key), std::move(v));
    }
  }

  bool array(size_t depth) {
    ++i_;  // '('
    if (!skip_space()) return false;
    while (!at(')')) {
      if (!value(depth + 1, nullptr) || !skip_space()) return false;
      if (at(',')) {
        ++i_;
        if (!skip_space()) return false;
      } else if (!at(')')) {
        return false;
      }
    }
    ++i_;
    return true;
  }

  bool data() {
    ++i_;  // '<'
    for (; i_ < s_.size(); ++i_) {
      char c = s_[i_];
      if (c == '>') {
        ++i_;
        return true;
      }
      if (!std::isxdigit(static_cast<unsigned char>(c)) && !is_ascii_space(c)) return false;
    }
    return false;
  }

  std::optional<std::string> string() {
    if (at('"') || at('\'')) return quoted(s_[i_++]);
    size_t begin = i_;
    while (i_ < s_.size() && is_bare_char(s_[i_])) ++i_;
    if (i_ == begin) return std::nullopt;
    return std::string(s_.substr(begin, i_ - begin));
  }

  // Digits of `base` at i_, at most max_digits of them.
  uint32_t digits(int base, size_t max_digits) {
    uint32_t v = 0;
    for (size_t n = 0; n < max_digits && i_ < s_.size(); ++n, ++i_) {
      char c = s_[i_];
      int lower = c | 0x20;
      int d = 99;
      if (c >= '0' && c <= '9') {
        d = c - '0';
      } else if (lower >= 'a' && lower <= 'f') {
        d = lower - 'a' + 10;
      }
      if (d >= base) break;
      v = v * static_cast<uint32_t>(base) + static_cast<uint32_t>(d);
    }
    return v;
  }

  std::optional<std::string> quoted(char quote) {
    std::string out;
    char32_t high = 0;  // a pending high surrogate from a \U escape
    auto flush_high = [&] {
      if (high != 0) unicode::append_utf8(unicode::kReplacement, out);
      high = 0;
    };
    while (i_ < s_.size()) {
      char c = s_[i_++];
      if (c == quote) {
        flush_high();
        return out;
      }
      if (c != '\\' || i_ >= s_.size()) {
        flush_high();
        out.push_back(c);
        continue;
      }
      char e = s_[i_];
      if (e == 'U') {
        ++i_;
        auto unit = static_cast<char32_t>(digits(16, 4));
        if (unit >= 0xDC00 && unit <= 0xDFFF && high != 0) {
          unicode::append_utf8(0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00), out);
          high = 0;
        } else {
          flush_high();
          if (unit >= 0xD800 && unit <= 0xDBFF) {
            high = unit;
          } else {
            unicode::append_utf8(unit >= 0xDC00 && unit <= 0xDFFF ? unicode::kReplacement : unit, out);
          }
        }
        continue;
      }
      flush_high();
      if (e >= '0' && e <= '7') {
        // Octal escapes name bytes of an old 8-bit encoding; only its ASCII
        // half is the same in Unicode.
        uint32_t b = digits(8, 3);
        unicode::append_utf8(b < 0x80 ? static_cast<char32_t>(b) : unicode::kReplacement, out);
        continue;
      }
      ++i_;
      switch (e) {
        case 'a': out.push_back('\a'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'v': out.push_back('\v'); break;
        default: out.push_back(e); break;  // \" \' \\ and any other character stand for themselves
      }
    }
    return std::nullopt;  // unterminated
  }

  std::string_view s_;
  size_t i_ = 0;
};

}  // namespace

std::optional<PlistDict> parse_xml_plist(std::string_view bytes) {
  // The XML reader refuses a byte-order mark that the text allows.
  if (bytes.starts_with(kUtf8Bom)) bytes.remove_prefix(kUtf8Bom.size());
  if (bytes.size() > UINT32_MAX || !xml_nesting_within(bytes, kMaxPlistDepth)) return std::nullopt;
  // XML forbids NUL. libplist keeps one inside a string or key and then
  // aborts the process when the value is read.
  if (bytes.find('\0') != std::string_view::npos) return std::nullopt;
  plist_t raw = nullptr;
  plist_from_xml(bytes.data(), static_cast<uint32_t>(bytes.size()), &raw);
  std::unique_ptr<void, PlistFree> root(raw);
  if (!root || plist_get_node_type(raw) != PLIST_DICT) return std::nullopt;
  void* raw_iter = nullptr;
  plist_dict_new_iter(raw, &raw_iter);
  std::unique_ptr<void, MallocFree> iter(raw_iter);
  if (!iter) return std::nullopt;
  PlistDict dict;
  for (;;) {
    char* raw_key = nullptr;
    plist_t value = nullptr;
    plist_dict_next_item(raw, raw_iter, &raw_key, &value);
    MallocText key(raw_key);
    if (!key || !value) break;
    dict.insert_or_assign(unicode::lossy_utf8(key.get()), from_libplist(value));
  }
  return dict;
}

std::optional<PlistDict> parse_binary_plist(std::string_view bytes) { return BinaryReader(bytes).read(); }

std::optional<PlistDict> parse_text_plist(std::string_view bytes) {
  if (bytes.starts_with(kUtf8Bom)) bytes.remove_prefix(kUtf8Bom.size());
  std::string text = unicode::lossy_utf8(bytes);
  return TextReader(text).read();
}

std::optional<PlistDict> parse_plist(std::string_view bytes) {
  if (bytes.starts_with(kBinaryMagic)) return parse_binary_plist(bytes);
  size_t i = bytes.starts_with(kUtf8Bom) ? kUtf8Bom.size() : 0;
  while (i < bytes.size() && is_ascii_space(bytes[i])) ++i;
  if (i < bytes.size() && bytes[i] == '<') return parse_xml_plist(bytes);
  return parse_text_plist(bytes);
}

}  // namespace ferrow::apps
