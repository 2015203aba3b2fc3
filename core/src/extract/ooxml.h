// Text of ZIP-based office documents: Office Open XML (docx, docm, xlsx,
// xlsm, pptx, pptm) and OpenDocument (odt, ods, odp). A few XML parts chosen
// by name are read and their text pulled out by a tag scan rather than an
// XML parser: the text sits in a handful of well-known elements, and the scan
// survives damaged or unusual XML. Nothing here keeps state; any thread.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "extract/zip.h"
#include "util/result.h"

namespace ferrow::extract {

// The text of each selected part, white space collapsed, each followed by a
// line feed; parts that are missing, too large, damaged or not UTF-8 are
// passed over. ext: the lower-case extension, which picks the parts. Fails
// only when the file cannot be opened (system text) or is not a ZIP archive
// (the reader's description). Parts stop being read once the output passes
// 1 MiB; the part that crossed stays whole.
Result<std::string> ooxml(const std::string& path, std::string_view ext, const PackageLimits& limits = {});
// The same over an opened file (takes ownership).
Result<std::string> ooxml(platform::OpenFile file, std::string_view ext, const PackageLimits& limits = {});

// Sort key of a part name: its last run of ASCII digits as a number (0 when
// there is none or it exceeds 64 bits), and the stem before that run. Keys
// order by stem byte by byte, then by number, so slide2 precedes slide10.
struct NaturalKey {
  std::string_view stem;  // points into the name
  uint64_t number = 0;
  auto operator<=>(const NaturalKey&) const = default;
};
NaturalKey natural_key(std::string_view name);

// Whether the entry `name` is one of the parts read for extension ext.
bool is_text_part(std::string_view ext, std::string_view name);

// The text of one part's XML: characters inside text elements (t, p, h, s,
// v, is, span; any namespace prefix) with references decoded, and a space
// for each p, c, br, si, tc, tab and row tag. Not collapsed. xml: valid UTF-8.
std::string tag_scan(std::string_view xml);

}  // namespace ferrow::extract
