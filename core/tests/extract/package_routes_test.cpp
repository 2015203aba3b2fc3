// The package readers as extraction reaches them.
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "extract/byte_limits.h"
#include "extract/extract.h"
#include "support/package_writer.h"
#include "support/temp_dir.h"
#include "util/unicode.h"

namespace ferrow::extract {
namespace {

using testing::iwa_chunk;
using testing::TempDir;
using testing::write_zip;

// Package text past 1 MiB reaches the entry whole (iWork's uncollapsed) and
// is cut there at a character boundary.
TEST(PackageRoutes, LongTextIsCutByTheEntry) {
  TempDir dir;
  std::string run = "Quarterly\tr\xC3\xA9sum\xC3\xA9\nfor you";  // 2-byte characters
  // The \x01 byte ends a run, so the payload is many short runs rather than one long one.
  std::string payload;
  while (payload.size() <= (1u << 20) + 64) payload += run + "\x01";
  write_zip(dir.join("Long.pages"), {{"Index/Document.iwa", iwa_chunk(payload)}});
  // Each paragraph takes 35 bytes of XML and gives 13 bytes of text plus a space. Passing 2.5 MiB
  // takes 74,899 paragraphs, or about 1,048,586 bytes of text, just over the 1,048,576 at which
  // the cut falls.
  std::string xml;
  while (xml.size() <= (5u << 19)) xml += "<w:p><w:t>caf\xC3\xA9 au lait</w:t></w:p>";
  write_zip(dir.join("long.docx"), {{"word/document.xml", xml}, {"word/footer1.xml", "<w:t>footer</w:t>"}});

  for (const char* name : {"Long.pages", "long.docx"}) {
    Extraction got = extract(dir.join(name), kNoLimit);
    ASSERT_EQ(got.outcome, Outcome::kText) << got;
    // A cut that would split a 2-byte character drops its first byte as well, so the result may be
    // one byte short of the limit but no more.
    EXPECT_GE(got.text.size(), (1u << 20) - 1) << name;
    EXPECT_LE(got.text.size(), 1u << 20) << name;
    EXPECT_TRUE(unicode::is_valid_utf8(got.text)) << name;
    // The body alone passes 1 MiB, so nothing from the later footer part may appear.
    EXPECT_EQ(got.text.find("footer"), std::string::npos) << name;
  }
  EXPECT_EQ(extract(dir.join("Long.pages"), kNoLimit).text.substr(0, run.size() + 1), run + " ");
}

// The readers open the entry that extraction tested, never what took its
// place: a link, a FIFO, another file or folder gives nothing.
TEST(PackageRoutes, EntrySwappedAfterTheTestIsNotRead) {
  TempDir dir;
  const std::string docx = dir.join("tested.docx");
  write_zip(docx, {{"word/document.xml", "<w:t>tested</w:t>"}});
  const std::string pages = dir.join("Tested.pages");
  write_zip(pages + "/Index.zip", {{"Index/Document.iwa", iwa_chunk("Tested package text")}});
  // These statuses play the part of the earlier test. Rather than swapping entries on disk, the
  // cases below pair them with the path of a different entry.
  const auto tested_file = platform::real_fs().lstat(docx);
  const auto tested_folder = platform::real_fs().lstat(pages);
  ASSERT_TRUE(tested_file && tested_folder);

  write_zip(dir.join("other.docx"), {{"word/document.xml", "<w:t>other</w:t>"}});
  write_zip(dir.join("Other.pages/Index.zip"), {{"Index/Document.iwa", iwa_chunk("Other package text")}});
  // Both links lead to the very entries that were tested, and are still refused: the entry itself
  // has to match, not what it resolves to.
  ASSERT_EQ(::symlink(docx.c_str(), dir.join("link.docx").c_str()), 0);
  ASSERT_EQ(::symlink(pages.c_str(), dir.join("Link.pages").c_str()), 0);
  // Nothing ever writes to the FIFOs, so a reader that waited for a writer would hang the test.
  ASSERT_EQ(::mkfifo(dir.join("fifo.docx").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(dir.join("Fifo.key").c_str(), 0600), 0);
  write_zip(dir.join("File.pages"), {{"Index/Document.iwa", iwa_chunk("Single file text")}});

  struct Case {
    const char* ext;
    const char* name;
    // A reference into the optionals above, which have to outlive the table.
    const platform::FileStatus& tested;
  } cases[] = {
      {"docx", "other.docx", *tested_file}, {"docx", "link.docx", *tested_file},
      {"docx", "fifo.docx", *tested_file},  {"pages", "Other.pages", *tested_folder},
      {"pages", "Link.pages", *tested_folder}, {"key", "Fifo.key", *tested_folder},
      {"pages", "File.pages", *tested_folder},
  };
  for (const Case& c : cases) {
    auto got = extract_by_extension(c.ext, dir.join(c.name), c.tested);
    // A mismatch is a success that holds no text, so the result and the optional inside it are
    // checked separately.
    ASSERT_TRUE(got) << c.name << ": " << got.error();
    EXPECT_EQ(*got, std::nullopt) << c.name;
  }
  // The same folder with its own status does give text, which shows that the empty results above
  // come from the mismatch.
  auto same = extract_by_extension("pages", pages, *tested_folder);
  ASSERT_TRUE(same && *same);
  EXPECT_EQ(**same, "Tested package text");
}

}  // namespace
}  // namespace ferrow::extract
