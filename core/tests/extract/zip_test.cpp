/*
 * Builds small archives in a temporary folder and checks what ZipArchive lists, reads and refuses.
 * Broken archives start as valid ones: the test reads the file back, finds a header by its
 * signature, overwrites a field at a fixed offset and writes the file again before opening it.
 * Opening and reading are checked apart, because several defects pass the opening and show up when
 * the entry is read. Failures come back as texts in the result, so success or failure is asserted
 * before the value or the error is used.
 */
#include "extract/zip.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/package_writer.h"
#include "support/temp_dir.h"

namespace ferrow::extract {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::find_all;
using testing::kZipCentralHeader;
using testing::kZipEndRecord;
using testing::kZipLocalHeader;
using testing::put_le16;
using testing::put_le32;
using testing::read_file;
using testing::TempDir;
using testing::write_file;
using testing::write_zip;
using testing::ZipMember;

TEST(ZipArchive, ListsNamesInArchiveOrderAndReadsEntries) {
  TempDir dir;
  std::string path = dir.join("a.zip");
  // The names are deliberately not in alphabetical order, so a listing that sorted them would
  // fail.
  write_zip(path, {{"b/second.xml", "two"}, {"a/first.xml", std::string(100000, 'x')}, {"empty", ""}});
  auto archive = ZipArchive::open(path);
  ASSERT_TRUE(archive) << archive.error();
  EXPECT_THAT(archive->names(), ElementsAre("b/second.xml", "a/first.xml", "empty"));

  auto entry = archive->find("a/first.xml");
  ASSERT_TRUE(entry) << entry.error();
  EXPECT_EQ(entry->size_bytes, 100000u);
  auto bytes = archive->read(*entry, kMaxEntryBytes);
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_EQ(*bytes, std::string(100000, 'x'));
  // A cap of 0 is enough for an entry of 0 bytes. The fallback "?" keeps a failed read from
  // looking like the expected empty text.
  EXPECT_EQ(archive->read_named("empty", 0).value_or("?"), "");
  // The counter adds up over the reads of one archive: 100000 from the first entry plus 0 from the
  // empty one.
  EXPECT_EQ(archive->inflated_bytes(), 100000u);

  EXPECT_FALSE(archive->find("A/FIRST.XML"));  // names compare exactly
  EXPECT_FALSE(archive->read_named("missing", kMaxEntryBytes));
}

TEST(ZipArchive, NamesWithoutTheUtf8FlagAreCodePage437) {
  TempDir dir;
  std::string path = dir.join("a.zip");
  // Byte 81 is ü in code page 437, which comes back as C3 BC in UTF-8. The literal is split
  // because "b" and "e" are hex digits and would otherwise be taken into the escape. The euro name
  // is already UTF-8 and must come back unchanged.
  write_zip(path, {{"\x81" "ber.xml", "u", true, true}, {"\xE2\x82\xAC.xml", "euro"}});
  auto archive = ZipArchive::open(path);
  ASSERT_TRUE(archive) << archive.error();
  EXPECT_THAT(archive->names(), ElementsAre("\xC3\xBC" "ber.xml", "\xE2\x82\xAC.xml"));
  EXPECT_EQ(archive->read_named("\xC3\xBC" "ber.xml", 10).value_or("?"), "u");
}

TEST(ZipArchive, ReadFailsOnCrcMismatch) {
  TempDir dir;
  std::string path = dir.join("a.zip");
  // The payload has to stand uncompressed in the file, or the search for the marker below would
  // find nothing and at(0) would throw.
  write_zip(path, {{"p.xml", "<t>payload-marker</t>", false}});
  std::string bytes = read_file(path);
  // Replacing one letter keeps the length, so the checksum is the one thing that no longer fits.
  bytes.at(find_all(bytes, "payload-marker").at(0)) = 'P';
  write_file(path, bytes);
  auto archive = ZipArchive::open(path);
  ASSERT_TRUE(archive) << archive.error();
  auto read = archive->read_named("p.xml", kMaxEntryBytes);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), "invalid Zip archive: CRC error");
}

// Entries whose declared size differs from what they hold: the cap applies to
// both the declaration and the bytes actually inflated.
TEST(ZipArchive, SizeCaps) {
  TempDir dir;
  std::string path = dir.join("a.zip");
  write_zip(path, {{"big.xml", std::string(1000, 'b')}, {"liar.xml", std::string(1000, 'l')}});
  std::string bytes = read_file(path);
  // Offset 24 of a central header holds the uncompressed size. The headers follow the order of
  // writing, so 0 is big.xml and 1 is liar.xml; the local headers keep the true sizes.
  auto central = find_all(bytes, kZipCentralHeader);
  put_le32(bytes, central.at(0) + 24, uint32_t{kMaxEntryBytes} + 1);  // declares 64 MiB + 1
  put_le32(bytes, central.at(1) + 24, 10);                            // declares 10 bytes
  write_file(path, bytes);

  auto archive = ZipArchive::open(path);
  ASSERT_TRUE(archive) << archive.error();
  auto big = archive->read_named("big.xml", kMaxEntryBytes);
  ASSERT_FALSE(big);
  EXPECT_THAT(big.error(), HasSubstr("67108865"));
  EXPECT_EQ(archive->inflated_bytes(), 0u);  // refused before inflating

  // The declared 10 bytes pass the cap of 100, so the refusal has to come while the real 1000
  // bytes are being inflated.
  auto capped = archive->read_named("liar.xml", 100);
  ASSERT_FALSE(capped);
  EXPECT_THAT(capped.error(), StartsWith("invalid Zip archive: "));
  // One byte beyond the cap is enough to notice the excess: 100 + 1, with nothing added by
  // big.xml.
  EXPECT_LE(archive->inflated_bytes(), 101u);

  // Under a cap it can meet, what the entry holds is read (and its CRC checked).
  EXPECT_EQ(archive->read_named("liar.xml", kMaxEntryBytes).value_or("?"), std::string(1000, 'l'));
}

TEST(ZipArchive, OpenFailures) {
  TempDir dir;
  std::string multi = dir.join("multi.zip");
  write_zip(multi, {{"a", "a"}});
  std::string bytes = read_file(multi);
  put_le16(bytes, find_all(bytes, kZipEndRecord).at(0) + 4, 1);  // number of this disk
  write_file(multi, bytes);
  dir.mkdir("folder.zip");
  // The link leads to the multi-disk archive, so following it would give that archive's error
  // instead of the one about symbolic links.
  ASSERT_EQ(::symlink(multi.c_str(), dir.join("link.zip").c_str()), 0);

  // Errors are compared whole: system failures carry the system's text and number, format failures
  // a prefix that tells invalid from unsupported.
  struct Case {
    std::string path;
    std::string error;
  } cases[] = {
      {dir.write("text.zip", "just some text, not an archive"), "invalid Zip archive: Not a zip archive"},
      {dir.write("empty.zip", ""), "invalid Zip archive: Not a zip archive"},
      {dir.join("missing.zip"), "No such file or directory (os error 2)"},
      {dir.join("link.zip"), "Too many levels of symbolic links (os error 40)"},
      {dir.join("folder.zip"), "Is a directory (os error 21)"},
      {multi, "unsupported Zip archive: Multi-disk zip archives not supported"},
  };
  for (const Case& c : cases) {
    auto archive = ZipArchive::open(c.path);
    ASSERT_FALSE(archive) << c.path;
    EXPECT_EQ(archive.error(), c.error) << c.path;
  }
}

TEST(ZipArchive, FifoIsRefusedWithoutBlocking) {
  TempDir dir;
  std::string fifo = dir.join("pipe.zip");
  // Mode 0600 lets the owner open the pipe, so the refusal is not a matter of permissions.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto archive = ZipArchive::open(fifo);  // no writer: a blocking open would hang here
  ASSERT_FALSE(archive);
  EXPECT_EQ(archive.error(), "Invalid argument (os error 22)");
}

TEST(ZipArchive, UnknownCompressionMethodIsUnsupported) {
  TempDir dir;
  std::string path = dir.join("a.zip");
  write_zip(path, {{"p.xml", "data"}});
  std::string bytes = read_file(path);
  // The compression method is stored twice, at offset 8 of the local header and offset 10 of the
  // central one. Both are changed so that the two headers still agree.
  put_le16(bytes, find_all(bytes, kZipLocalHeader).at(0) + 8, 97);
  put_le16(bytes, find_all(bytes, kZipCentralHeader).at(0) + 10, 97);
  write_file(path, bytes);
  auto archive = ZipArchive::open(path);
  // An entry with a method that cannot be read does not spoil the archive; the error waits until
  // that entry is read.
  ASSERT_TRUE(archive) << archive.error();
  auto read = archive->read_named("p.xml", kMaxEntryBytes);
  ASSERT_FALSE(read);
  EXPECT_THAT(read.error(), StartsWith("unsupported Zip archive: "));
}

}  // namespace
}  // namespace ferrow::extract
