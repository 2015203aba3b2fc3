// The ZIP reader under office documents and iWork packages, over any file.
// Entries are read with a small cap: the cap logic is the same at any size.
#include "extract/zip.h"
#include "support.h"
#include "util/unicode.h"

namespace {

constexpr uint64_t kCapBytes = 16 << 10;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = ferrow::fuzz::Scratch::get().write("in.zip", ferrow::fuzz::as_text(data, size));
  auto archive = ferrow::extract::ZipArchive::open(path);
  if (!archive) {
    FUZZ_CHECK(!archive.error().empty());
    return 0;
  }
  for (const std::string& name : archive->names()) {
    FUZZ_CHECK(ferrow::unicode::is_valid_utf8(name));
    auto entry = archive->find(name);
    if (!entry) continue;
    if (auto bytes = archive->read(*entry, kCapBytes)) FUZZ_CHECK(bytes->size() <= kCapBytes);
    // What an entry holds may differ from what it declares; the cap holds for both.
    if (auto bytes = archive->read_named(name, kCapBytes)) FUZZ_CHECK(bytes->size() <= kCapBytes);
  }
  return 0;
}
