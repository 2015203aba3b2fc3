/*
 * Pulls the text out of ZIP-based office documents without parsing their XML. The path overload
 * only opens the file; the other one opens the archive, keeps the entry names that is_text_part
 * accepts and sorts them by natural_key. Each part then goes through tag_scan and collapse_ws onto
 * the output. A bad part costs only its own text, while a file that cannot be opened as an archive
 * fails the whole call.
 */
#include "extract/ooxml.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "extract/markup.h"
#include "extract/text.h"
#include "platform/os_error.h"
#include "util/unicode.h"

namespace ferrow::extract {
namespace {

enum class Family { kWord, kSheet, kSlides, kOpenDocument, kNone };

// The comparison is case-sensitive. An unlisted extension gives kNone, for which is_text_part
// accepts no name, so ooxml returns an empty text rather than an error.
Family family_of(std::string_view ext) {
  if (ext == "docx" || ext == "docm") return Family::kWord;
  if (ext == "xlsx" || ext == "xlsm") return Family::kSheet;
  if (ext == "pptx" || ext == "pptm") return Family::kSlides;
  if (ext == "odt" || ext == "ods" || ext == "odp") return Family::kOpenDocument;
  return Family::kNone;
}

template <size_t N>
bool is_one_of(std::string_view name, const std::array<std::string_view, N>& set) {
  return std::find(set.begin(), set.end(), name) != set.end();
}

// Names are compared after the namespace prefix is cut off. "p" stands in both lists: it separates
// words and also starts a capture, since OpenDocument puts text directly inside its paragraphs.
// Each array size must equal its number of names, because a spare slot would be an empty name and
// match a tag such as "<>".
constexpr std::array<std::string_view, 7> kCaptureTags = {"t", "p", "h", "s", "v", "is", "span"};
constexpr std::array<std::string_view, 7> kSpaceTags = {"p", "c", "br", "si", "tc", "tab", "row"};

}  // namespace

// Scans back from the end to the last digit, then on to the start of that run.
// "ppt/slides/slide10.xml" gives the stem "ppt/slides/slide" and 10; what follows the digits
// enters neither field.
NaturalKey natural_key(std::string_view name) {
  size_t end = name.size();
  while (end > 0 && !(name[end - 1] >= '0' && name[end - 1] <= '9')) --end;
  if (end == 0) return {name, 0};
  size_t start = end;
  while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') --start;
  uint64_t number = 0;
  for (size_t i = start; i < end; ++i) {
    uint64_t digit = static_cast<uint64_t>(name[i] - '0');
    // Tested before multiplying, so the 64-bit value never wraps. On overflow the stem is still
    // cut before the digits, only the number falls back to 0.
    if (number > (UINT64_MAX - digit) / 10) {
      number = 0;
      break;
    }
    number = number * 10 + digit;
  }
  return {name.substr(0, start), number};
}

bool is_text_part(std::string_view ext, std::string_view name) {
  switch (family_of(ext)) {
    case Family::kWord:
      return name == "word/document.xml" || name.starts_with("word/header") || name.starts_with("word/footer") ||
             name == "word/footnotes.xml";
    case Family::kSheet:
      return name == "xl/sharedStrings.xml" || (name.starts_with("xl/worksheets/sheet") && name.ends_with(".xml"));
    case Family::kSlides:
      return (name.starts_with("ppt/slides/slide") || name.starts_with("ppt/notesSlides/")) && name.ends_with(".xml");
    case Family::kOpenDocument:
      return name == "content.xml";
    case Family::kNone:
      return false;
  }
  return false;
}

std::string tag_scan(std::string_view xml) {
  std::string out;
  out.reserve(xml.size() / 4);
  std::optional<size_t> capture;  // where the open capture's text starts
  size_t pos = 0;
  for (;;) {
    size_t open = xml.find('<', pos);
    if (open == std::string_view::npos) break;  // an open capture is dropped
    // A capture ends at the next "<", whichever tag that is. In "<t>a<b>c</t>" only "a" is kept,
    // as b starts no new capture.
    if (capture) {
      out += decode_entities(xml.substr(*capture, open - *capture));
      capture.reset();
    }
    size_t close = xml.find('>', open + 1);
    if (close == std::string_view::npos) break;
    std::string_view content = xml.substr(open + 1, close - open - 1);
    // Skipping the slashes gives "</w:p>" the same name as "<w:p>". The min calls turn npos into
    // the content's length, which keeps both substr positions in range.
    size_t name_start = std::min(content.find_first_not_of('/'), content.size());
    size_t name_end = std::min(content.find_first_of("\t\n\r /", name_start), content.size());
    std::string_view name = content.substr(name_start, name_end - name_start);
    std::string_view local = name.substr(name.rfind(':') + 1);  // npos + 1 == 0
    // A self-closing tag such as "<w:t/>" has no content, so capturing after it would take in text
    // that lies outside the element.
    bool opening = content.empty() || (content.front() != '/' && content.back() != '/');
    if (opening && is_one_of(local, kCaptureTags)) capture = close + 1;
    // Closing and self-closing tags count too: "<p>x</p>" gives " x ". The surplus spaces go when
    // ooxml collapses the part.
    if (is_one_of(local, kSpaceTags)) out += ' ';
    pos = close + 1;
  }
  return out;
}

Result<std::string> ooxml(const std::string& path, std::string_view ext, const PackageLimits& limits) {
  auto file = platform::open_regular(path);
  if (!file) return fail(platform::os_error_text(file.error()));
  return ooxml(std::move(*file), ext, limits);
}

Result<std::string> ooxml(platform::OpenFile file, std::string_view ext, const PackageLimits& limits) {
  auto archive = ZipArchive::open(std::move(file));
  if (!archive) return fail(archive.error());
  std::vector<std::string> parts;
  for (std::string& name : archive->names()) {
    if (is_text_part(ext, name)) parts.push_back(std::move(name));
  }
  // Names with equal keys, such as sheet1.xml and sheet01.xml, keep their archive order. The keys
  // are views into a and b and live only for the comparison.
  std::stable_sort(parts.begin(), parts.end(),
                   [](const std::string& a, const std::string& b) { return natural_key(a) < natural_key(b); });

  std::string out;
  for (const std::string& name : parts) {
    // Both limits are checked between parts, so the last part read may carry the output past them.
    if (out.size() > kMaxTextBytes || archive->inflated_bytes() >= limits.total_bytes) break;
    auto xml = archive->read_named(name, limits.entry_bytes);
    // tag_scan requires valid UTF-8, so the check has to come before it.
    if (!xml || !unicode::is_valid_utf8(*xml)) continue;
    std::string text = collapse_ws(tag_scan(*xml));
    if (text.empty()) continue;
    out += text;
    out += '\n';
  }
  return out;
}

}  // namespace ferrow::extract
