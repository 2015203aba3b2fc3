/*
 * Pins by example how the two lookups by extension and the one by bare file name decide: a match
 * needs the exact case, and the text lookups refuse an empty name.
 */
#include "extract/filetypes.h"

#include <gtest/gtest.h>

namespace ferrow::extract {
namespace {

TEST(FileTypes, Extractable) {
  for (const char* e : {"txt", "md", "pdf", "docx", "rtf", "ps1", "numbers", "xhtml", "v", "s"}) {
    EXPECT_TRUE(is_extractable(e)) << e;
  }
  // "doc" is refused although "docx" is accepted, so a shared beginning is not enough.
  for (const char* e : {"TXT", "jpg", "", "doc", "zip", "app"}) EXPECT_FALSE(is_extractable(e)) << e;
}

TEST(FileTypes, TextWithoutExtension) {
  for (const char* n : {"Makefile", "README", "CHANGELOG", "Dockerfile"}) {
    EXPECT_TRUE(maybe_text_without_extension(n)) << n;
  }
  // A known name followed by an extension is refused here too.
  for (const char* n : {"makefile", "Readme", "LICENSE.txt", ""}) {
    EXPECT_FALSE(maybe_text_without_extension(n)) << n;
  }
}

TEST(FileTypes, IWork) {
  EXPECT_TRUE(is_iwork("pages"));
  EXPECT_TRUE(is_iwork("key"));
  EXPECT_TRUE(is_iwork("numbers"));
  EXPECT_FALSE(is_iwork("Pages"));
  EXPECT_FALSE(is_iwork("zip"));
}

}  // namespace
}  // namespace ferrow::extract
