#include "extract/iwork.h"

#include <snappy.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/fs.h"
#include "support/package_writer.h"
#include "support/temp_dir.h"

namespace ferrow::extract {
namespace {

using ::testing::ElementsAre;
using testing::iwa_chunk;
using testing::iwa_record;
using testing::TempDir;
using testing::write_zip;
using testing::ZipMember;

// A chunk header claiming `length` bytes, followed by `block` as is.
std::string chunk_with_length(size_t length, std::string_view block) {
  std::string out(1, '\0');
  for (int shift = 0; shift < 24; shift += 8) out.push_back(static_cast<char>((length >> shift) & 0xFF));
  return out + std::string(block);
}

std::string snappy_block(std::string_view payload) {
  std::string block;
  snappy::Compress(payload.data(), payload.size(), &block);
  return block;
}

TEST(IWork, KeepRun) {
  struct Case {
    const char* run;
    bool kept;
  } cases[] = {
      {"Hello", false},        // 5 letters, no space
      {"Hello world", true},   //
      {"Quarterly", true},     // 9 letters
      {"ab c", true},          // 3 letters of 4, with a space
      {"ab12cd", false},       // 4 letters of 6, no space
      {"x1 y2", false},        // 2 letters of 5
      {"a b", false},          // 3 characters
      {"abc", false},          //
      {"\xC3\xA9t\xC3\xA9 ok", true},  // été ok: letters counted as characters, not bytes
      {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE6\x96\x87\xE7\xAB\xA0", true},  // 6 ideographs
      {"1234 5678", false},
  };
  for (const Case& c : cases) EXPECT_EQ(keep_run(c.run), c.kept) << c.run;
}

TEST(IWork, DecodesChunksUntilOneDoesNotStartWithZero) {
  std::string first = iwa_chunk("one ");
  std::string second = iwa_chunk("two ");
  std::string stray = first;
  stray[0] = '\x01';
  EXPECT_EQ(decode_iwa(first + second + stray + iwa_chunk("four")), "one two ");
  EXPECT_EQ(decode_iwa(first + "\0\0\0"), "one ");  // fewer than 4 bytes left
  EXPECT_EQ(decode_iwa(""), "");

  // A block that does not decompress is passed over; the next one counts.
  EXPECT_EQ(decode_iwa(chunk_with_length(3, "xyz") + second), "two ");

  // A declared length running past the end takes the bytes that are there.
  std::string block = snappy_block("tail text");
  EXPECT_EQ(decode_iwa(first + chunk_with_length(block.size() + 100, block)), "one tail text");
}

TEST(IWork, DecodingStopsAfterTheBlockThatCrossesTheLimit) {
  std::string iwa = iwa_chunk(std::string(60, 'a')) + iwa_chunk(std::string(60, 'b')) + iwa_chunk("c");
  EXPECT_EQ(decode_iwa(iwa, 100), std::string(60, 'a') + std::string(60, 'b'));
  EXPECT_EQ(decode_iwa(iwa, 120), std::string(60, 'a') + std::string(60, 'b') + "c");
}

// A block declares its decoded length in a varint before any data. One that
// claims 4 GiB from a handful of bytes is refused before anything is
// allocated; the most compressible honest data still decodes.
TEST(IWork, SnappyLengthClaimsAreBoundedByTheInput) {
  std::string claim = "\xFF\xFF\xFF\xFF\x0F";  // 0xFFFFFFFF
  claim += std::string("\x00\x61", 2);         // a 1-byte literal
  std::string chunk = chunk_with_length(claim.size(), claim);
  EXPECT_EQ(decode_iwa(chunk + iwa_chunk("after")), "after");

  std::string zeros(16 << 20, '\0');
  std::string repeated;
  for (int i = 0; repeated.size() < (4u << 20); ++i) repeated += "Quarterly report " + std::to_string(i % 7);
  for (const std::string* payload : {&zeros, &repeated}) {
    EXPECT_EQ(decode_iwa(iwa_chunk(*payload)), *payload);
  }
}

TEST(IWork, TextOfSingleFileDocument) {
  TempDir dir;
  std::string record = iwa_record("Meeting notes for Tuesday");
  std::string runs = std::string("\x01Quarterly\tplan\nfor you\x02") + "ab12cd";
  write_zip(dir.join("Deck.key"), {{"Index/Document.iwa", iwa_chunk(record)},
                                   {"preview.jpg", "Not an IWA file at all"},
                                   {"Data/Other.iwa", iwa_chunk(runs)},
                                   {"Index/Upper.IWA", iwa_chunk("Skipped by its name")}});
  auto text = iwork_text(dir.join("Deck.key"));
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, "Meeting notes for Tuesday Quarterly plan for you");

  auto iwas = iwa_from_zip(dir.join("Deck.key"));
  ASSERT_TRUE(iwas) << iwas.error();
  EXPECT_THAT(*iwas, ElementsAre(iwa_chunk(record), iwa_chunk(runs)));
}

TEST(IWork, PackageFolderForms) {
  TempDir dir;
  // Index.zip wins over an Index folder.
  write_zip(dir.join("Report.pages/Index.zip"), {{"Index/Document.iwa", iwa_chunk("From the archive here")}});
  dir.write("Report.pages/Index/Document.iwa", iwa_chunk("From the folder here"));
  EXPECT_EQ(iwork_text(dir.join("Report.pages")).value_or("?"), "From the archive here");

  // Folder form: files whose extension is exactly iwa, in listing order.
  dir.write("Sheet.numbers/Index/A.iwa", iwa_chunk("Alpha text here"));
  dir.write("Sheet.numbers/Index/B.iwa", iwa_chunk("Bravo text here"));
  dir.write("Sheet.numbers/Index/C.IWA", iwa_chunk("Charlie text here"));
  dir.write("Sheet.numbers/Index/.iwa", iwa_chunk("Hidden text here"));
  dir.write("Sheet.numbers/Index/Sub/D.iwa", iwa_chunk("Nested text here"));
  auto listed = platform::real_fs().list_dir(dir.join("Sheet.numbers/Index"));
  ASSERT_TRUE(listed);
  std::string expected;
  for (const std::string& name : *listed) {
    if (name == "A.iwa") expected += expected.empty() ? "Alpha text here" : " Alpha text here";
    if (name == "B.iwa") expected += expected.empty() ? "Bravo text here" : " Bravo text here";
  }
  EXPECT_EQ(iwork_text(dir.join("Sheet.numbers")).value_or("?"), expected);

  // Neither form: empty text. A symbolic link named Index.zip is not a file.
  dir.mkdir("Empty.key");
  EXPECT_EQ(iwork_text(dir.join("Empty.key")).value_or("?"), "");
  write_zip(dir.join("elsewhere.zip"), {{"Index/Document.iwa", iwa_chunk("Linked archive text")}});
  dir.write("Linked.key/Index/Document.iwa", iwa_chunk("Folder text wins"));
  ASSERT_EQ(::symlink(dir.join("elsewhere.zip").c_str(), dir.join("Linked.key/Index.zip").c_str()), 0);
  EXPECT_EQ(iwork_text(dir.join("Linked.key")).value_or("?"), "Folder text wins");
}

// In the folder form only regular files are read: links are not followed,
// FIFOs neither block nor count, and files above the entry cap are skipped.
TEST(IWork, FolderFormReadsOnlyRegularFilesWithinTheCap) {
  TempDir dir;
  std::string secret = dir.write("secret.iwa", iwa_chunk("Secret text outside"));
  std::string small = iwa_chunk("Small text here");
  dir.write("Doc.pages/Index/Small.iwa", small);
  dir.write("Doc.pages/Index/Large.iwa", iwa_chunk("Large text here, longer"));
  ASSERT_EQ(::symlink(secret.c_str(), dir.join("Doc.pages/Index/Link.iwa").c_str()), 0);
  ASSERT_EQ(::mkfifo(dir.join("Doc.pages/Index/Pipe.iwa").c_str(), 0600), 0);
  PackageLimits limits;
  limits.entry_bytes = small.size();
  EXPECT_EQ(iwork_text(dir.join("Doc.pages"), limits).value_or("?"), "Small text here");
}

// The total read from one document is bounded: once the cap is reached no
// further entry or file is read. Each route is checked with a small cap.
TEST(IWork, TotalReadIsBounded) {
  TempDir dir;
  std::vector<ZipMember> members;
  for (const char* word : {"Alpha", "Bravo", "Delta"}) {  // equal sizes
    std::string iwa = iwa_chunk(std::string(word) + " part of the text");
    members.push_back({std::string("Index/") + word + ".iwa", iwa});
    dir.write(std::string("Folder.key/Index/") + word + ".iwa", iwa);
  }
  write_zip(dir.join("Single.key"), members);
  PackageLimits limits;
  limits.total_bytes = members[0].data.size() + 1;  // reached after two entries

  auto iwas = iwa_from_zip(dir.join("Single.key"), limits);
  ASSERT_TRUE(iwas) << iwas.error();
  EXPECT_EQ(iwas->size(), 2u);
  auto text = iwork_text(dir.join("Folder.key"), limits);
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(testing::find_all(*text, "part of the text").size(), 2u);
}

TEST(IWork, OutputPastOneMebibyteIsReturnedUncollapsed) {
  TempDir dir;
  std::string line = "Quarterly\tresults\nare   good";  // one run
  std::string payload;
  while (payload.size() <= (1u << 20)) payload += line + "\x01";
  write_zip(dir.join("Big.pages"), {{"Index/Document.iwa", iwa_chunk(payload)}});
  auto text = iwork_text(dir.join("Big.pages"));
  ASSERT_TRUE(text) << text.error();
  EXPECT_GT(text->size(), 1u << 20);
  EXPECT_LE(text->size(), (1u << 20) + line.size() + 1);
  EXPECT_EQ(text->substr(0, line.size() + 1), line + " ");
}

TEST(IWork, Failures) {
  TempDir dir;
  dir.write("Broken.key", "not a zip");
  dir.write("Broken.pages/Index.zip", "not a zip either");
  dir.write("Broken.pages/Index/Document.iwa", iwa_chunk("Never read here"));
  ASSERT_EQ(::mkfifo(dir.join("Pipe.key").c_str(), 0600), 0);
  struct Case {
    std::string path;
    std::string error;
  } cases[] = {
      {dir.join("Broken.key"), "invalid Zip archive: Not a zip archive"},
      {dir.join("Broken.pages"), "invalid Zip archive: Not a zip archive"},
      {dir.join("Missing.key"), "No such file or directory (os error 2)"},
      {dir.join("Pipe.key"), "Invalid argument (os error 22)"},
  };
  for (const Case& c : cases) {
    auto text = iwork_text(c.path);
    ASSERT_FALSE(text) << c.path;
    EXPECT_EQ(text.error(), c.error) << c.path;
  }
  auto iwas = iwa_from_zip(dir.join("Broken.key"));
  ASSERT_FALSE(iwas);
  EXPECT_EQ(iwas.error(), "invalid Zip archive: Not a zip archive");
}

}  // namespace
}  // namespace ferrow::extract
