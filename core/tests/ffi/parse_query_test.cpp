// The query parser reached without an engine.
#include <gtest/gtest.h>

#include "ffi/ffi_support.h"

namespace ferrow::testing {
namespace {

// The whole text is compared, so each filter key must be written even when unset, as null, false
// or an empty list.
TEST(ParseQuery, NullIsTheEmptyQuery) {
  EXPECT_EQ(take(fw_parse_query(nullptr)),
            R"({"filters":{"extensions":[],"folder":null,"folders_only":false,"modified_within_secs":null,)"
            R"("names_only":false,"size":null},"phrases":[],"terms":[],"text":""})");
}

TEST(ParseQuery, NestedKeysSortedAndInvalidBytesReplaced) {
  nlohmann::json q = take_json(fw_parse_query("ext:PDF Bericht\xff"));
  EXPECT_EQ(q["filters"]["extensions"], nlohmann::json({"pdf"}));
  EXPECT_EQ(q["text"].get<std::string>().find("\xEF\xBF\xBD") != std::string::npos, true) << q.dump();
  // Order is checked by position in the raw text: a parsed nlohmann object sorts its keys itself
  // and would hide the order the parser wrote.
  std::string raw = take(fw_parse_query("size:>1mb"));
  EXPECT_LT(raw.find("\"extensions\""), raw.find("\"folder\""));
  EXPECT_LT(raw.find("\"folder\""), raw.find("\"folders_only\""));
  EXPECT_LT(raw.find("\"filters\""), raw.find("\"phrases\""));
}

}  // namespace
}  // namespace ferrow::testing
