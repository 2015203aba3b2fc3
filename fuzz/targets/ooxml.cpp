// Office Open XML and OpenDocument text: part selection, order and the tag
// scan over the parts of a well-formed ZIP built from the input (damaged and
// deflated archives are the zip target's). Input: one byte choosing the
// extension, then entry names and contents alternating, separated by NUL.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <set>

#include "extract/ooxml.h"
#include "extract/markup.h"
#include "support.h"
#include "util/unicode.h"

namespace {

constexpr std::array<std::string_view, 10> kExtensions = {"docx", "docm", "xlsx", "xlsm", "pptx",
                                                          "pptm", "odt",  "ods",  "odp",  "zip"};
constexpr size_t kMaxMembers = 12;

void put16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void put32(std::string& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

bool has_control(std::string_view name) {
  return std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// A ZIP archive of stored (uncompressed) members with UTF-8 names. Written
// here rather than by libzip, whose writer costs more than the whole read.
std::string stored_zip(const std::vector<std::pair<std::string_view, std::string_view>>& members) {
  std::string out, central;
  for (const auto& [name, bytes] : members) {
    const uint32_t offset = static_cast<uint32_t>(out.size());
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
    auto header = [&](std::string& to, bool in_central) {
      put32(to, in_central ? 0x02014b50 : 0x04034b50);
      if (in_central) put16(to, 20);  // made by
      put16(to, 20);                  // needed to extract
      put16(to, 0x0800);              // UTF-8 name
      put16(to, 0);                   // stored
      put32(to, 0);                   // time and date
      put32(to, crc);
      put32(to, static_cast<uint32_t>(bytes.size()));
      put32(to, static_cast<uint32_t>(bytes.size()));
      put16(to, static_cast<uint32_t>(name.size()));
      put16(to, 0);  // extra field
      if (in_central) {
        put16(to, 0);  // comment
        put16(to, 0);  // disk
        put16(to, 0);  // internal attributes
        put32(to, 0);  // external attributes
        put32(to, offset);
      }
      to.append(name);
    };
    header(out, false);
    out.append(bytes);
    header(central, true);
  }
  const uint32_t central_offset = static_cast<uint32_t>(out.size());
  out += central;
  put32(out, 0x06054b50);
  put32(out, 0);  // disks
  put16(out, static_cast<uint32_t>(members.size()));
  put16(out, static_cast<uint32_t>(members.size()));
  put32(out, static_cast<uint32_t>(central.size()));
  put32(out, central_offset);
  put16(out, 0);  // comment
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string_view ext = kExtensions[data[0] % kExtensions.size()];
  auto parts = ferrow::fuzz::fields(ferrow::fuzz::as_text(data + 1, size - 1), 2 * kMaxMembers);

  std::vector<std::pair<std::string_view, std::string_view>> members;
  std::set<std::string_view> names;
  size_t selected = 0;
  for (size_t k = 0; k + 1 < parts.size(); k += 2) {
    // Names are text and, so that each part is found by its name, unique.
    // libzip refuses a whole archive whose UTF-8 names hold control characters.
    if (!ferrow::unicode::is_valid_utf8(parts[k]) || has_control(parts[k])) continue;
    if (!names.insert(parts[k]).second) continue;
    members.emplace_back(parts[k], parts[k + 1]);
    if (ferrow::extract::is_text_part(ext, parts[k])) ++selected;
  }
  std::string path = ferrow::fuzz::Scratch::get().write("in." + std::string(ext), stored_zip(members));

  auto text = ferrow::extract::ooxml(path, ext, {.entry_bytes = 1 << 16, .total_bytes = 1 << 20});
  FUZZ_CHECK(text);
  FUZZ_CHECK(ferrow::unicode::is_valid_utf8(*text));
  // One collapsed, non-empty line per part that gave text.
  size_t lines = 0;
  for (size_t start = 0; start < text->size();) {
    size_t nl = text->find('\n', start);
    FUZZ_CHECK(nl != std::string::npos);
    std::string_view line(text->data() + start, nl - start);
    FUZZ_CHECK(!line.empty() && ferrow::extract::collapse_ws(line) == line);
    ++lines;
    start = nl + 1;
  }
  FUZZ_CHECK(lines <= selected);

  // The scan alone, over each member as text.
  for (const auto& [name, bytes] : members) {
    std::string xml = ferrow::unicode::lossy_utf8(bytes);
    FUZZ_CHECK(ferrow::unicode::is_valid_utf8(ferrow::extract::tag_scan(xml)));
  }
  return 0;
}
