/*
 * Checks that an error text is classified by the number in its closing "(os error N)" and not by
 * its words: 1 and 13 mean permission, 5, 19, 107 and 110 a drive that is gone, and other numbers
 * or a missing parenthesis neither.
 */
#include "platform/os_error.h"

#include <cerrno>

#include <gtest/gtest.h>

namespace ferrow::platform {
namespace {

TEST(OsErrorText, ClassifiedByTheNumberInItsEnding) {
  struct Case {
    const char* text;
    bool permission;
    bool drive_gone;
  };
  const Case cases[] = {
      {"/a: Operation not permitted (os error 1)", true, false},
      {"Permission denied (os error 13)", true, false},
      {"No such device (os error 19)", false, true},  // not read as 1
      {"Input/output error (os error 5)", false, true},
      {"Transport endpoint is not connected (os error 107)", false, true},
      {"Connection timed out (os error 110)", false, true},
      {"No such file or directory (os error 2)", false, false},
      {"Resource temporarily unavailable (os error 11)", false, false},
      {"os error 13 without its parenthesis", false, false},
      {"pdf: IO error: read failed", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mentions_permission_error(c.text), c.permission) << c.text;
    EXPECT_EQ(mentions_drive_gone_error(c.text), c.drive_gone) << c.text;
  }
  // Ties the two sides together: the text os_error_text builds must have the ending the classifier
  // reads.
  EXPECT_TRUE(mentions_drive_gone_error(os_error_text(EIO)));
}

}  // namespace
}  // namespace ferrow::platform
