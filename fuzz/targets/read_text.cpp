// Plain-text files of any bytes, read through the extraction entry as the
// content batch reads them. Input: one byte choosing the file's extension,
// then the file's bytes.
#include <array>

#include "extract/extract.h"
#include "extract/markup.h"
#include "support.h"
#include "util/unicode.h"

namespace {

// Rows of the dispatcher that read text: plain, none, markup and RTF.
constexpr std::array<std::string_view, 6> kNames = {"in.txt", "README", "in.html", "in.xml", "in.rtf", "in.json"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string_view bytes = ferrow::fuzz::as_text(data + 1, size - 1);
  std::string path = ferrow::fuzz::Scratch::get().write(kNames[data[0] % kNames.size()], bytes);

  auto read = ferrow::extract::read_text(path);
  FUZZ_CHECK(read);
  FUZZ_CHECK(*read == ferrow::extract::decode_text(bytes));
  if (*read) FUZZ_CHECK(ferrow::unicode::is_valid_utf8(**read));

  auto e = ferrow::extract::extract(path, bytes.size());
  switch (e.outcome) {
    case ferrow::extract::Outcome::kText:
      FUZZ_CHECK(e.text.size() <= ferrow::extract::kMaxTextBytes);
      FUZZ_CHECK(ferrow::unicode::is_valid_utf8(e.text));
      break;
    case ferrow::extract::Outcome::kUnsupported:
      FUZZ_CHECK(!*read);
      break;
    default:
      FUZZ_CHECK(false);  // a readable file under the limit is text or not text
  }
  FUZZ_CHECK(ferrow::extract::extract(path, bytes.size() - (bytes.empty() ? 0 : 1)).outcome ==
             (bytes.empty() ? e.outcome : ferrow::extract::Outcome::kTooLarge));
  return 0;
}
