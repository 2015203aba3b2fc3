// Raw reply texts: compact, keys in byte order, the escapes of strings.
#include <gtest/gtest.h>

#include "ffi/ffi_support.h"

namespace ferrow::testing {
namespace {

TEST(ReplyText, StringEscapes) {
  OpenIndex index;
  // Control characters below 0x20 are escaped, in the short form where JSON has one; the slash,
  // 0x7F and U+2028 come back as they are.
  std::string value = "q\" b\\ s/ \b\t\n\f\r \x01\x02\x03\x1f\x7f é 名 \xE2\x80\xA8 😀";
  ASSERT_EQ(index.meta_set("k", value.c_str()), R"({"ok":true})");
  EXPECT_EQ(index.meta_get("k"),
            "{\"value\":\"q\\\" b\\\\ s/ \\b\\t\\n\\f\\r \\u0001\\u0002\\u0003\\u001f\x7f é 名 \xE2\x80\xA8 😀\"}");
}

TEST(ReplyText, KeysInByteOrder) {
  OpenIndex index;
  std::string stats = take(fw_stats(index.engine()));
  // Positions in the raw text are compared, since parsing would reorder the keys.
  EXPECT_LT(stats.find("\"db_bytes\""), stats.find("\"dirs\""));
  EXPECT_LT(stats.find("\"content_indexed\""), stats.find("\"content_pending\""));
  EXPECT_EQ(stats.find_first_of(" \n"), std::string::npos) << stats;
}

}  // namespace
}  // namespace ferrow::testing
