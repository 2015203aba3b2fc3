/*
 * Checks that parse_plist recognises the XML, binary and old text formats and reduces each to one
 * flat dictionary, in which strings and booleans keep their values and other types become an empty
 * PlistValue. Valid input comes from libplist or from literals. Damaged input is made by changing
 * single bytes or cutting the list short, and the deep binary list is assembled by hand. Refusal
 * means nullopt for the whole list.
 */
#include "apps/plist.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cstdlib>
#include <memory>

namespace ferrow::apps {
namespace {

// The same dictionary in each format, written by libplist for XML and binary.
struct Writer {
  plist_t dict = plist_new_dict();
  ~Writer() { plist_free(dict); }
  // The dictionary takes ownership of value, so callers must neither free it nor add it a second
  // time. Returning the writer allows chained calls.
  Writer& set(const char* key, plist_t value) {
    plist_dict_set_item(dict, key, value);
    return *this;
  }
  // libplist allocates the output and leaves freeing it to the caller; the unique_ptr does so even
  // if building the string throws. The length is needed because binary output holds zero bytes.
  std::string to(bool binary) const {
    char* out = nullptr;
    uint32_t len = 0;
    if (binary) {
      plist_to_bin(dict, &out, &len);
    } else {
      plist_to_xml(dict, &out, &len);
    }
    std::unique_ptr<char, decltype(&std::free)> owned(out, &std::free);
    return std::string(out, len);
  }
};

Writer sample() {
  Writer w;
  plist_t array = plist_new_array();
  plist_array_append_item(array, plist_new_string("x"));
  w.set("CFBundleName", plist_new_string("Atlas"))
      .set("CFBundleDisplayName", plist_new_string("Café \u2615 Atlas"))
      .set("CFBundleIdentifier", plist_new_string(""))
      .set("LSBackgroundOnly", plist_new_bool(1))
      .set("Count", plist_new_uint(1))
      .set("List", array)
      .set("Blob", plist_new_data("\x01\x02", 2));
  return w;
}

// Besides the sample's keys this has both comment styles, a trailing comma in a list, nested
// values, and hex data with a space and mixed case, which the parser must get past to reach the
// closing brace.
const char* kSampleText = R"(// old text format
{
  CFBundleName = Atlas;
  CFBundleDisplayName = "Caf\U00e9 \U2615 Atlas"; /* escapes */
  CFBundleIdentifier = "";
  LSBackgroundOnly = YES;
  Count = 1;
  List = (x, "y", (z),);
  Blob = <0102 0a0B>;
  Nested = { a = b; };
}
)";

// List and Blob must be present though their types are not read: at() throws for a missing key, so
// comparing with an empty PlistValue checks both. Count is an integer in XML and binary and
// therefore empty, but the string "1" in text.
TEST(Plist, ReadsAllThreeFormats) {
  Writer w = sample();
  struct Case {
    const char* what;
    std::string bytes;
    PlistValue background;
    PlistValue count;
  } cases[] = {
      {"xml", w.to(false), true, std::monostate{}},
      {"binary", w.to(true), true, std::monostate{}},
      {"text", kSampleText, std::string("YES"), std::string("1")},  // the text format has only strings
      {"xml after a byte-order mark", "\xEF\xBB\xBF" + w.to(false), true, std::monostate{}},
      {"text after a byte-order mark", "\xEF\xBB\xBF" + std::string(kSampleText), std::string("YES"),
       std::string("1")},
  };
  for (const Case& c : cases) {
    auto dict = parse_plist(c.bytes);
    ASSERT_TRUE(dict.has_value()) << c.what;
    EXPECT_EQ(dict->at("CFBundleName"), PlistValue(std::string("Atlas"))) << c.what;
    EXPECT_EQ(dict->at("CFBundleDisplayName"), PlistValue(std::string("Café \u2615 Atlas"))) << c.what;
    EXPECT_EQ(dict->at("CFBundleIdentifier"), PlistValue(std::string())) << c.what;
    EXPECT_EQ(dict->at("LSBackgroundOnly"), c.background) << c.what;
    EXPECT_EQ(dict->at("Count"), c.count) << c.what;
    EXPECT_EQ(dict->at("List"), PlistValue()) << c.what;
    EXPECT_EQ(dict->at("Blob"), PlistValue()) << c.what;
  }
}

TEST(Plist, NotADictionaryOrNotAList) {
  plist_t array = plist_new_array();
  char* out = nullptr;
  uint32_t len = 0;
  plist_to_bin(array, &out, &len);
  std::string binary_array(out, len);
  std::free(out);
  plist_to_xml(array, &out, &len);
  std::string xml_array(out, len);
  std::free(out);
  plist_free(array);

  std::string binary = sample().to(true);
  // A binary list ends in a 32-byte trailer. Its last 8 bytes are the big-endian offset of the
  // offset table, so changing the byte at size - 8 alters the highest one. The byte at size - 25
  // is number 7 of the trailer, counted from 0, and holds the size of object references.
  std::string broken_offsets = binary;
  broken_offsets[broken_offsets.size() - 8] = '\x7F';  // offset table far past the end
  std::string wide_refs = binary;
  wide_refs[wide_refs.size() - 25] = '\x09';  // reference size 9

  const std::string cases[] = {
      "",
      "garbage",
      binary_array,
      xml_array,
      "(a, b)",
      "\"just a string\"",
      binary.substr(0, binary.size() / 2),
      broken_offsets,
      wide_refs,
      "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key>",
      "{ a = b }",          // missing ";"
      "{ a = \"b; }",       // unterminated string
      "{ a = b; } junk",    // something after the dictionary
      "{ a = b; /* open",   // unterminated comment
      "{ a = <0g>; }",      // not hex
      "{ a = (b c); }",     // missing ","
      "{ \"a\" b; }",       // missing "="
  };
  for (const std::string& bytes : cases) EXPECT_EQ(parse_plist(bytes), std::nullopt) << bytes;
}

// A bundle's Info.plist must not be able to stop the process.
TEST(Plist, XmlHoldingANulByteIsRefused) {
  using namespace std::string_literals;
  // The s suffix builds each std::string with its full length; from a plain literal the text would
  // end at the zero byte and the test would merely see cut-off XML.
  const std::string cases[] = {
      "<plist><dict><key>a</key><string>x\0y</string></dict></plist>"s,
      "<plist><dict><key>a</key><string><![CDATA[x\0y]]></string></dict></plist>"s,
      "<plist><dict><key>a\0b</key><string>x</string></dict></plist>"s,
  };
  for (const std::string& bytes : cases) EXPECT_EQ(parse_plist(bytes), std::nullopt) << bytes;
}

// Octal \101 is 65, the letter A. The surrogates D83D and DE00 join to 0x10000 + 0x3D * 0x400 +
// 0x200 = 0x1F600. A high surrogate without its partner becomes U+FFFD, and the "x" after it is
// kept.
TEST(Plist, TextFormatStrings) {
  auto dict = parse_text_plist(
      "{ bare = a_$/:.-Z9; q1 = \"tab\\there \\\"q\\\" \\\\ \\101\\n\"; q2 = 'single \\' quote';"
      " pair = \"\\UD83D\\UDE00\"; lone = \"\\UD83Dx\"; high = \"\\351\"; \"quoted key\" = v; }");
  ASSERT_TRUE(dict.has_value());
  auto str = [&](const char* key) { return std::get<std::string>(dict->at(key)); };
  EXPECT_EQ(str("bare"), "a_$/:.-Z9");
  EXPECT_EQ(str("q1"), "tab\there \"q\" \\ A\n");
  EXPECT_EQ(str("q2"), "single ' quote");
  EXPECT_EQ(str("pair"), "\U0001F600");
  EXPECT_EQ(str("lone"), "\uFFFDx");
  EXPECT_EQ(str("high"), "\uFFFD");  // octal escapes above ASCII name an old 8-bit encoding
  EXPECT_EQ(str("quoted key"), "v");
}

TEST(Plist, DeepNestingIsRefusedOrIgnoredNeverFollowed) {
  // Text and XML: past the depth limit the whole list is refused.
  const size_t too_deep = kMaxPlistDepth + 1;
  std::string text = "{ a = " + std::string(too_deep, '(') + std::string(too_deep, ')') + "; }";
  EXPECT_EQ(parse_text_plist(text), std::nullopt);
  std::string ok_text = "{ a = " + std::string(10, '(') + std::string(10, ')') + "; b = c; }";
  auto shallow_text = parse_text_plist(ok_text);
  ASSERT_TRUE(shallow_text.has_value());
  EXPECT_EQ(shallow_text->at("b"), PlistValue(std::string("c")));

  // The closing tags inside the comment must not count, or a depth check would start below its
  // true level. The key after the arrays shows that reading goes on once they are closed.
  auto xml = [](size_t depth) {
    std::string s = "<?xml version=\"1.0\"?><!-- </dict></dict> --><plist version=\"1.0\"><dict><key>b</key>"
                    "<string>c</string><key>a</key>";
    for (size_t i = 0; i < depth; ++i) s += "<array>";
    for (size_t i = 0; i < depth; ++i) s += "</array>";
    return s + "<key>e</key><array/></dict></plist>";
  };
  EXPECT_EQ(parse_plist(xml(100000)), std::nullopt);
  auto shallow = parse_plist(xml(20));
  ASSERT_TRUE(shallow.has_value());
  EXPECT_EQ(shallow->at("b"), PlistValue(std::string("c")));

  // Binary: only the top-level dictionary is read, so a deep value is just
  // "another type". Object 0 is the dictionary {b: "c", a: object 4}; objects
  // 4.. are arrays each holding the next.
  constexpr uint32_t kDepth = 100000;
  auto be32 = [](uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  // Keys: objects 1 and 2; values: objects 3 and 4.
  std::vector<std::string> objects = {"\xD2" + be32(1) + be32(2) + be32(3) + be32(4), "\x51" "b", "\x51" "a",
                                      "\x51" "c"};
  // Each array holds one reference: object 4 + i points to object 5 + i, so the last array, object
  // 100003, points to the plain value appended next as object 100004.
  for (uint32_t i = 0; i < kDepth; ++i) objects.push_back("\xA1" + be32(5 + i));
  objects.push_back("\x08");
  // Offsets count from the start of the file, header included: object 0 lies at 8 and takes 17
  // bytes, so object 1 lies at 25.
  std::string bin = "bplist00", offsets;
  for (const std::string& o : objects) {
    offsets += be32(static_cast<uint32_t>(bin.size()));
    bin += o;
  }
  uint64_t table = bin.size(), count = objects.size();
  // The trailer is 6 zero bytes, the sizes of offsets and references (4 each, matching be32), then
  // object count, top object 0 and table position as 64-bit big-endian numbers: 6 + 2 + 24 = 32
  // bytes.
  bin += offsets + std::string(6, '\0') + "\x04\x04";
  for (uint64_t v : {count, uint64_t{0}, table}) {
    bin += be32(static_cast<uint32_t>(v >> 32)) + be32(static_cast<uint32_t>(v));
  }
  auto dict = parse_plist(bin);
  ASSERT_TRUE(dict.has_value());
  EXPECT_EQ(dict->at("b"), PlistValue(std::string("c")));
  EXPECT_EQ(dict->at("a"), PlistValue());
}

}  // namespace
}  // namespace ferrow::apps
