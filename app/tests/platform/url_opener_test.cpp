#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/platform/url_opener.h"
#include "app/tests/support/manual_executor.h"

namespace ferrow::app {
namespace {

// The desktop's own handlers are searched (the test folders hold none of
// their own): none takes these, and that must be an error, not success.
TEST(UrlOpenerTest, TheRealOpenerErrsWhenNothingHandlesTheAddress) {
  const std::pair<const char*, const char*> cases[] = {
      {"x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles", "x-apple.systempreferences"},
      {"x-ferrow-nothing:anything", "x-ferrow-nothing"},
      {"no scheme at all", "no scheme at all"},
  };
  testing::ManualExecutor worker;
  GioUrlOpener opener(worker);
  for (const auto& [url, named] : cases) {
    bool done = false;
    std::optional<std::string> error;
    opener.open(url, [&](std::optional<std::string> e) {
      done = true;
      error = std::move(e);
    });
    EXPECT_FALSE(done) << "completes on the worker, not in open()";
    worker.runUntilIdle();
    ASSERT_TRUE(done) << url;
    ASSERT_TRUE(error.has_value()) << url;
    EXPECT_NE(error->find(named), std::string::npos) << *error;
  }
}

}  // namespace
}  // namespace ferrow::app
