#include "extract/markup.h"

#include <cstdint>
#include <optional>

#include "util/unicode.h"

namespace ferrow::extract {
namespace {

// The ";" of a reference lies at most this many bytes after its "&".
constexpr size_t kMaxReferenceSpan = 11;

bool is_digit(char c, int base) {
  if (c >= '0' && c <= '9') return true;
  return base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
}

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  return (c | 0x20) - 'a' + 10;
}

// Digits only, optionally after one "+", fitting 32 bits unsigned.
std::optional<uint32_t> parse_number(std::string_view digits, int base) {
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : digits) {
    if (!is_digit(c, base)) return std::nullopt;
    v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit_value(c));
    if (v > UINT32_MAX) return std::nullopt;
  }
  return static_cast<uint32_t>(v);
}

// Appends what the reference name stands for; false when it stands for nothing.
bool decode_reference(std::string_view name, std::string& out) {
  static constexpr std::pair<std::string_view, char> kNamed[] = {
      {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}, {"nbsp", ' '},
  };
  for (const auto& [n, c] : kNamed) {
    if (name == n) {
      out.push_back(c);
      return true;
    }
  }
  if (!name.starts_with('#')) return false;
  std::optional<uint32_t> v;
  if (name.size() >= 3 && (name[1] == 'x' || name[1] == 'X')) {
    v = parse_number(name.substr(2), 16);
  } else {
    v = parse_number(name.substr(1), 10);
  }
  if (!v || *v > 0x10FFFF || (*v >= 0xD800 && *v <= 0xDFFF)) return false;
  unicode::append_utf8(static_cast<char32_t>(*v), out);
  return true;
}

void append_decoded(std::string_view text, std::string& out) {
  size_t i = 0;
  for (;;) {
    const size_t amp = text.find('&', i);
    if (amp == std::string_view::npos) {
      out.append(text.substr(i));
      return;
    }
    out.append(text.substr(i, amp - i));
    const std::string_view window = text.substr(amp + 1, kMaxReferenceSpan);
    const size_t semi = window.find(';');
    if (semi != std::string_view::npos && decode_reference(window.substr(0, semi), out)) {
      i = amp + 1 + semi + 1;
    } else {
      out.push_back('&');
      i = amp + 1;
    }
  }
}

// Where scanning resumes after the construct opened by the "<" at lt, or npos
// when the construct never ends. lower: the text with ASCII letters lower-cased.
size_t skip_construct(std::string_view lower, size_t lt) {
  const std::string_view rest = lower.substr(lt);
  auto after = [&](std::string_view marker) -> size_t {
    size_t at = lower.find(marker, lt);
    return at == std::string_view::npos ? at : at + marker.size();
  };
  // An element's end marker, then the ">" that closes it.
  auto after_end_tag = [&](std::string_view end_marker) -> size_t {
    size_t at = lower.find(end_marker, lt);
    if (at == std::string_view::npos) return at;
    size_t gt = lower.find('>', at);
    return gt == std::string_view::npos ? gt : gt + 1;
  };
  // "-->" is searched from the "<" itself, so "<!-->" is a whole comment.
  if (rest.starts_with("<!--")) return after("-->");
  if (rest.starts_with("<script")) return after_end_tag("</script");
  if (rest.starts_with("<style")) return after_end_tag("</style");
  return after(">");
}

}  // namespace

std::string decode_entities(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_decoded(text, out);
  return out;
}

std::string strip_markup(std::string_view text) {
  const std::string lower = unicode::ascii_lower(text);
  std::string out;
  out.reserve(text.size() / 2);
  size_t pos = 0;
  for (;;) {
    const size_t lt = lower.find('<', pos);
    if (lt == std::string::npos) {
      append_decoded(text.substr(pos), out);
      break;
    }
    append_decoded(text.substr(pos, lt - pos), out);
    out.push_back(' ');
    const size_t next = skip_construct(lower, lt);
    if (next == std::string::npos || next >= text.size()) break;
    pos = next;
  }
  return collapse_ws(out);
}

std::string strip_rtf(std::string_view text) {
  auto is_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  auto is_param = [](char c) { return (c >= '0' && c <= '9') || c == '-'; };
  std::string out;
  out.reserve(text.size());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const char c = text[i];
    if (c == '{' || c == '}') {
      ++i;
    } else if (c != '\\') {
      out.push_back(c);
      ++i;
    } else if (i + 1 < n && (text[i + 1] == '\\' || text[i + 1] == '{' || text[i + 1] == '}')) {
      out.push_back(text[i + 1]);
      i += 2;
    } else {
      // A control word or symbol: its letters, its numeric parameter and one
      // delimiting space go; whatever else follows is ordinary text.
      out.push_back(' ');
      ++i;
      while (i < n && is_letter(text[i])) ++i;
      while (i < n && is_param(text[i])) ++i;
      if (i < n && text[i] == ' ') ++i;
    }
  }
  return collapse_ws(out);
}

}  // namespace ferrow::extract
