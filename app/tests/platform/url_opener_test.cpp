#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/platform/url_opener.h"
#include "app/tests/support/manual_executor.h"

namespace ferrow::app {
namespace {

// The desktop's own handlers are searched (the test folders hold none of
// their own): none takes these, and that must be an error, not success,
// which says that no application opens the address where it has a scheme.
TEST(UrlOpenerTest, TheRealOpenerErrsWhenNothingHandlesTheAddress) {
  struct Case {
    const char* url;
    const char* named;
    bool noApplication;
  };
  const Case cases[] = {
      {"x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles", "x-apple.systempreferences", true},
      {"x-ferrow-nothing:anything", "x-ferrow-nothing", true},
      {"no scheme at all", "no scheme at all", false},
  };
  testing::ManualExecutor worker;
  GioUrlOpener opener(worker);
  for (const auto& [url, named, noApplication] : cases) {
    bool done = false;
    std::optional<UrlOpenError> error;
    opener.open(url, [&](std::optional<UrlOpenError> e) {
      done = true;
      error = std::move(e);
    });
    EXPECT_FALSE(done) << "completes on the worker, not in open()";
    worker.runUntilIdle();
    ASSERT_TRUE(done) << url;
    ASSERT_TRUE(error.has_value()) << url;
    EXPECT_NE(error->message.find(named), std::string::npos) << error->message;
    EXPECT_EQ(error->noApplication, noApplication) << url;
  }
}

}  // namespace
}  // namespace ferrow::app
