// Property lists of application bundles in any of the three formats, from
// any bytes. What reads must come back unchanged through libplist's own XML
// and binary writers, whose output the readers take as well.
#include <plist/plist.h>

#include <cstdlib>
#include <memory>

#include "apps/plist.h"
#include "support.h"
#include "util/unicode.h"

namespace {

using ferrow::apps::PlistDict;
using ferrow::apps::PlistValue;

struct PlistFree {
  void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
struct MallocFree {
  void operator()(char* p) const { std::free(p); }
};

void check_text(const PlistDict& dict) {
  for (const auto& [key, value] : dict) {
    FUZZ_CHECK(ferrow::unicode::is_valid_utf8(key));
    if (auto* s = std::get_if<std::string>(&value)) FUZZ_CHECK(ferrow::unicode::is_valid_utf8(*s));
  }
}

// C strings without control characters survive both writers unchanged.
bool writable(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) < 0x20) return false;
  }
  return true;
}

void check_round_trip(const PlistDict& dict) {
  std::unique_ptr<void, PlistFree> root(plist_new_dict());
  PlistDict expected;
  for (const auto& [key, value] : dict) {
    if (!writable(key)) continue;
    if (auto* b = std::get_if<bool>(&value)) {
      plist_dict_set_item(root.get(), key.c_str(), plist_new_bool(*b));
    } else if (auto* s = std::get_if<std::string>(&value)) {
      if (!writable(*s)) continue;
      plist_dict_set_item(root.get(), key.c_str(), plist_new_string(s->c_str()));
    } else {
      plist_dict_set_item(root.get(), key.c_str(), plist_new_uint(7));
    }
    expected.emplace(key, value);
  }
  char* raw = nullptr;
  uint32_t len = 0;
  plist_to_xml(root.get(), &raw, &len);
  std::unique_ptr<char, MallocFree> xml(raw);
  FUZZ_CHECK(xml);
  auto from_xml = ferrow::apps::parse_plist({xml.get(), len});
  FUZZ_CHECK(from_xml && *from_xml == expected);

  raw = nullptr;
  plist_to_bin(root.get(), &raw, &len);
  std::unique_ptr<char, MallocFree> bin(raw);
  FUZZ_CHECK(bin);
  auto from_bin = ferrow::apps::parse_plist({bin.get(), len});
  FUZZ_CHECK(from_bin && *from_bin == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes = ferrow::fuzz::as_text(data, size);
  auto dict = ferrow::apps::parse_plist(bytes);
  if (dict) {
    check_text(*dict);
    check_round_trip(*dict);
  }
  // Each reader on its own, whatever the bytes look like.
  for (auto read : {ferrow::apps::parse_xml_plist, ferrow::apps::parse_binary_plist,
                    ferrow::apps::parse_text_plist}) {
    if (auto d = read(bytes)) check_text(*d);
  }
  return 0;
}
