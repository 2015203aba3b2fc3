// The iWork chunk decoder and run filter over any IWA bytes, checked against
// the package-folder route (Index/*.iwa) that reads the same bytes from disk.
#include <sys/stat.h>

#include "extract/iwork.h"
#include "extract/markup.h"
#include "support.h"
#include "util/unicode.h"

namespace {

constexpr uint64_t kMaxDecodedBytes = 1 << 20;

const std::string& package() {
  static const std::string dir = [] {
    std::string d = ferrow::fuzz::Scratch::get().dir() + "/Doc.pages";
    ::mkdir(d.c_str(), 0700);
    ::mkdir((d + "/Index").c_str(), 0700);
    return d;
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view iwa = ferrow::fuzz::as_text(data, size);
  std::string decoded = ferrow::extract::decode_iwa(iwa, kMaxDecodedBytes);
  std::string text = ferrow::unicode::lossy_utf8(decoded);
  std::string runs;
  bool full = ferrow::extract::append_runs(text, runs, 1 << 20);
  FUZZ_CHECK(ferrow::unicode::is_valid_utf8(runs));
  FUZZ_CHECK(full == (runs.size() > (1 << 20)));

  // A decoded size under the cap is what the folder route decodes as well.
  if (decoded.size() <= kMaxDecodedBytes) {
    const std::string& dir = package();
    ferrow::fuzz::Scratch::get().write("Doc.pages/Index/Document.iwa", iwa);
    auto from_folder = ferrow::extract::iwork_text(dir);
    FUZZ_CHECK(from_folder);
    FUZZ_CHECK(*from_folder == (full ? runs : ferrow::extract::collapse_ws(runs)));
  }
  return 0;
}
