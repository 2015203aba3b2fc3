/*
 * Checks the JSON text that out produces for replies, byte for byte: key order, number forms,
 * string escapes and the fixed error reply for values that cannot be written. Each check goes
 * through text, which turns the returned C string into a std::string and releases it.
 */
#include "ffi/reply.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace ferrow::ffi {
namespace {

using nlohmann::json;

// The caller owns the string from out and releases it with free, so it is copied first. A null
// reply becomes "(null)", which fails the comparison instead of crashing the test.
std::string text(const json& value) {
  char* reply = out(value);
  std::string copy = reply ? reply : "(null)";
  std::free(reply);
  return copy;
}

// Keys sort by their bytes: capitals before small letters, and "Über" last because its first byte
// is 0xC3. Arrays keep their order.
TEST(ReplyWriter, CompactWithKeysSortedAtEveryDepth) {
  json value;
  value["zeta"] = json::array({json{{"b", 1}, {"a", 2}}, json::array(), json::object()});
  value["alpha"] = json{{"y", true}, {"x", nullptr}, {"X", false}};
  value["Über"] = "";
  value["Zoo"] = -1;
  EXPECT_EQ(text(value), R"({"Zoo":-1,"alpha":{"X":false,"x":null,"y":true},"zeta":[{"a":2,"b":1},[],{}],"Über":""})");
}

// A whole double keeps its ".0", so a reader can tell it from an integer. JSON has no form for NaN
// or the infinities, so they become null.
TEST(ReplyWriter, Numbers) {
  struct Case {
    json value;
    const char* text;
  };
  const Case cases[] = {
      {json(std::numeric_limits<uint64_t>::max()), "18446744073709551615"},
      {json(std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
      {json(0), "0"},
      {json(0.1), "0.1"},
      {json(2.0), "2.0"},
      {json(-0.5), "-0.5"},
      {json(12.345), "12.345"},
      {json(1e300), "1e+300"},
      {json(std::nan("")), "null"},
      {json(std::numeric_limits<double>::infinity()), "null"},
      {json(-std::numeric_limits<double>::infinity()), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(text(c.value), c.text);
  // The digits written must parse back to exactly the same double, even for the smallest
  // subnormal, 5e-324.
  for (double d : {0.1, 1.0 / 3.0, 123456.789e-7, 5e-324}) {
    EXPECT_EQ(std::strtod(text(json(d)).c_str(), nullptr), d) << text(json(d));
  }
}

TEST(ReplyWriter, StringsNeedNoEscapeBeyondTheRequiredOnes) {
  std::string all_controls;
  for (char c = 1; c < 0x20; ++c) all_controls += c;
  EXPECT_EQ(text(json(all_controls)),
            "\"\\u0001\\u0002\\u0003\\u0004\\u0005\\u0006\\u0007\\b\\t\\n\\u000b\\f\\r\\u000e\\u000f\\u0010"
            "\\u0011\\u0012\\u0013\\u0014\\u0015\\u0016\\u0017\\u0018\\u0019\\u001a\\u001b\\u001c\\u001d\\u001e"
            "\\u001f\"");
  // The explicit length keeps the zero byte in the string. Its escape matters because a raw zero
  // would end the C string early.
  EXPECT_EQ(text(json(std::string("a\0b", 3))), "\"a\\u0000b\"");
  EXPECT_EQ(text(json("</tag> \"q\" \\ \x7f ß")), "\"</tag> \\\"q\\\" \\\\ \x7f ß\"");
  std::string long_text(5000, 'x');
  EXPECT_EQ(text(json(long_text)), '"' + long_text + '"');
}

// One bad byte in a value or a key, or a binary value, which JSON cannot express, replaces the
// whole reply, so no partial text gets out.
TEST(ReplyWriter, UnwritableValuesGiveTheEncodeEnvelope) {
  EXPECT_EQ(text(json{{"name", "bad \xff byte"}}), R"({"error":"encode"})");
  EXPECT_EQ(text(json{{"bad \xc3", 1}}), R"({"error":"encode"})");
  EXPECT_EQ(text(json::array({json::binary({1, 2})})), R"({"error":"encode"})");
}

}  // namespace
}  // namespace ferrow::ffi
