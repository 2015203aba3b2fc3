// Desktop entries (.desktop files) as found in the application folders: a
// locale, then NUL, then the file's text (read as UTF-8 with invalid
// sequences replaced, as discovery reads it).
#include "apps/desktop_entry.h"
#include "rank.h"
#include "support.h"
#include "util/unicode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto parts = ferrow::fuzz::fields(ferrow::fuzz::as_text(data, size), 2);
  std::string text = ferrow::unicode::lossy_utf8(parts[1]);
  auto entry = ferrow::apps::parse_desktop_entry(text, parts[0]);
  if (!entry) return 0;
  FUZZ_CHECK(ferrow::unicode::is_valid_utf8(entry->name));
  FUZZ_CHECK(!ferrow::rank::normalize(entry->name).empty());
  FUZZ_CHECK(entry->other_names.size() <= 3);
  for (const std::string& n : entry->other_names) FUZZ_CHECK(ferrow::unicode::is_valid_utf8(n));
  return 0;
}
