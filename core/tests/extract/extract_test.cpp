/*
 * Checks extract(), which turns a path into an Extraction, and read_text(), which decodes plain
 * text. The path first goes through tests on its status: kind of entry, then placeholder, then
 * size. Its extension then chooses a reader, and decoded markup or RTF is stripped before the
 * result is cut to kMaxTextBytes. The order matters, and several tests choose input that would get
 * another outcome if two steps changed places. Most use real files in a temporary folder; a
 * substitute FileSystem in Options supplies statuses a real disk would not easily give.
 */
#include "extract/extract.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "extract/byte_limits.h"
#include "support/fake_fs.h"
#include "support/package_writer.h"
#include "support/temp_dir.h"
#include "util/unicode.h"

namespace ferrow::extract {
namespace {

using namespace std::string_literals;
using ::testing::EndsWith;
using testing::FakeFileSystem;
using testing::TempDir;

// Expected results are compared as whole Extraction values, so both the outcome and the text have
// to match.
Extraction text(std::string t) { return Extraction::text_of(std::move(t)); }
const Extraction kUnsupported = Extraction::of(Outcome::kUnsupported);
const Extraction kTooLarge = Extraction::of(Outcome::kTooLarge);

// Answers for one path the status another entry had: as if the path had been
// swapped between the test and the read.
class SwappedFs : public platform::FileSystem {
 public:
  SwappedFs(std::string path, platform::FileStatus status) : path_(std::move(path)), status_(status) {}
  platform::OsResult<platform::FileStatus> lstat(const std::string& path) const override {
    // Only lstat answers falsely, and only for this exact spelling of the path. Opening the file
    // still reaches the real entry, so the mismatch can be noticed only at the read.
    return path == path_ ? status_ : platform::real_fs().lstat(path);
  }
  platform::OsResult<platform::FileStatus> stat(const std::string& path) const override {
    return platform::real_fs().stat(path);
  }
  platform::OsResult<std::vector<std::string>> list_dir(const std::string& path) const override {
    return platform::real_fs().list_dir(path);
  }

 private:
  std::string path_;
  platform::FileStatus status_;
};

TEST(Extract, EntryTypes) {
  TempDir dir;
  const std::string doc = dir.write("doc.txt", "words");
  const std::string link = dir.join("link.txt");
  ASSERT_EQ(::symlink(doc.c_str(), link.c_str()), 0);
  const std::string fifo = dir.join("pipe.txt");
  // Opening a FIFO for reading normally blocks until a writer appears, and there is none here, so
  // a missing check would hang the test rather than fail it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  dir.mkdir("notes.txt");
  dir.mkdir("Report.PAGES");

  EXPECT_EQ(extract(doc, kNoLimit), text("words"));
  EXPECT_EQ(extract(link, kNoLimit), kUnsupported);  // its target is never read
  EXPECT_EQ(extract(fifo, kNoLimit), kUnsupported);
  EXPECT_EQ(extract(dir.join("notes.txt"), kNoLimit), kUnsupported);
  // A package folder goes on to the size test (and to its handler), whatever
  // the case of its extension; an ordinary folder does not.
  EXPECT_EQ(extract(dir.join("Report.PAGES"), 0), kTooLarge);
  // The trailing slash must not hide the extension, or the folder would count as an ordinary one.
  EXPECT_EQ(extract(dir.join("Report.PAGES/"), 0), kTooLarge);
  // The limit of 0 would make this kTooLarge if size were tested before the kind of entry.
  EXPECT_EQ(extract(dir.join("notes.txt"), 0), kUnsupported);

  const Extraction gone = extract(dir.join("gone.txt"), kNoLimit);
  EXPECT_EQ(gone.outcome, Outcome::kFailed);
  // Only the end is compared; 2 is ENOENT. For a failure the text field carries the message
  // instead of content.
  EXPECT_THAT(gone.text, EndsWith("(os error 2)"));
}

TEST(Extract, SizeLimitIsInclusive) {
  TempDir dir;
  const std::string empty = dir.write("empty.txt");
  const std::string five = dir.write("five.txt", "12345");
  // A file exactly as large as the limit passes: 5 bytes at limit 5, and an empty file even at
  // limit 0. One byte less is too little.
  EXPECT_EQ(extract(five, 5), text("12345"));
  EXPECT_EQ(extract(five, 4), kTooLarge);
  EXPECT_EQ(extract(empty, 0), text(""));
  EXPECT_EQ(extract(five, 0), kTooLarge);
}

TEST(Extract, PlaceholderIsDatalessEvenWhenTooLarge) {
  FakeFileSystem fs;
  // These entries exist only in the fake, so an attempt to read them would end in kFailed. 1 << 30
  // is far above the limit of 100, which shows that the placeholder test comes before the size
  // test; the 10-byte file shows that fitting the limit does not lead to a read.
  fs.add_file("/cloud/big.pdf", 1 << 30);
  fs.status("/cloud/big.pdf")->flags = platform::kDatalessFlag;
  fs.add_file("/cloud/small.txt", 10);
  fs.status("/cloud/small.txt")->flags = platform::kDatalessFlag;
  Options options;
  options.fs = &fs;
  EXPECT_EQ(extract("/cloud/big.pdf", 100, options), Extraction::of(Outcome::kDataless));
  EXPECT_EQ(extract("/cloud/small.txt", 100, options), Extraction::of(Outcome::kDataless));
}

TEST(Extract, TextIsCutToOneMebibyteAtACharacterBoundary) {
  TempDir dir;
  // Exactly at the limit nothing is cut.
  const std::string exact(kMaxTextBytes, 'a');
  EXPECT_EQ(extract(dir.write("exact.txt", exact), kNoLimit), text(exact));

  // A 4-byte character starting at byte 1,048,574 is dropped whole.
  const std::string head(kMaxTextBytes - 2, 'a');
  EXPECT_EQ(extract(dir.write("straddle.txt", head + "\U0001F600b"), kNoLimit), text(head));

  // 3 MiB: 2 MiB are read (the last character cut there becomes U+FFFD), 1 MiB is kept.
  std::string big;
  while (big.size() < (3u << 20)) big += "Grüße aus Köln. ";
  const Extraction e = extract(dir.write("big.txt", big), kNoLimit);
  ASSERT_EQ(e.outcome, Outcome::kText);
  // If the limit falls inside a two-byte character such as "ü", the cut moves back one byte. The
  // U+FFFD from the read limit lies at about 2 MiB, beyond the part kept.
  EXPECT_EQ(e.text, big.substr(0, unicode::floor_char_boundary(big, kMaxTextBytes)));
}

TEST(Extract, MarkupAndRtfAreStrippedAfterReading) {
  TempDir dir;
  // The upper-case extension still selects the markup path. Script content goes together with its
  // tags, and "&amp;" comes out as a plain "&".
  EXPECT_EQ(extract(dir.write("page.HTML", "<p>Fish &amp; Chips</p><script>x()</script>"), kNoLimit),
            text("Fish & Chips"));
  EXPECT_EQ(extract(dir.write("feed.atom", "<feed><title>News</title></feed>"), kNoLimit), text("News"));
  EXPECT_EQ(extract(dir.write("letter.rtf", R"({\rtf1\ansi Hello\par World})"), kNoLimit),
            text("Hello World"));
  // Not text: the stripping never runs.
  EXPECT_EQ(extract(dir.write("binary.xml", "<a>\0</a>"s), kNoLimit), kUnsupported);
  // UTF-16 markup is read like any UTF-16 text.
  EXPECT_EQ(extract(dir.write("u16.html", "\xFF\xFE<\0b\0>\0h\0i\0<\0/\0b\0>\0"s), kNoLimit), text("hi"));
}

TEST(Extract, OtherExtensionsAreReadAsText) {
  TempDir dir;
  EXPECT_EQ(extract(dir.write("Makefile", "all:\n\tcc x.c\n"), kNoLimit), text("all:\n\tcc x.c\n"));
  // An unfamiliar extension decides nothing; the bytes do. "data.bin" has no NUL and is text,
  // while the NULs in "image.bin" make it unsupported.
  EXPECT_EQ(extract(dir.write("data.bin", "plain bytes"), kNoLimit), text("plain bytes"));
  EXPECT_EQ(extract(dir.write("image.bin", "\x89PNG\0\0"s), kNoLimit), kUnsupported);
}

TEST(Extract, PackagesGoToTheirReaders) {
  TempDir dir;
  const std::string docx = dir.join("memo.DOCX");
  testing::write_zip(docx, {{"word/document.xml", "<w:p><w:t>Memo &amp; notes</w:t></w:p>"}});
  // The newline comes from the end of the paragraph, in both the Word and the OpenDocument reader.
  EXPECT_EQ(extract(docx, kNoLimit), text("Memo & notes\n"));

  const std::string odt = dir.join("memo.odt");
  testing::write_zip(odt, {{"content.xml", "<text:p>Open text</text:p>"}});
  EXPECT_EQ(extract(odt, kNoLimit), text("Open text\n"));

  // The same record is packed in two ways: in an Index.zip inside a package folder, and directly
  // as entries of a single zip file. Both must give the same text.
  const std::string iwa = testing::iwa_chunk(testing::iwa_record("Meeting notes for Tuesday"));
  testing::write_zip(dir.join("Report.pages/Index.zip"), {{"Index/Document.iwa", iwa}});
  EXPECT_EQ(extract(dir.join("Report.pages"), kNoLimit), text("Meeting notes for Tuesday"));
  const std::string key = dir.join("slides.key");
  testing::write_zip(key, {{"Index/Slide.iwa", iwa}});
  EXPECT_EQ(extract(key, kNoLimit), text("Meeting notes for Tuesday"));

  // A failure inside the reader is reported as kFailed; the file is not read as plain text
  // instead, although its content would allow it.
  const Extraction not_zip = extract(dir.write("fake.xlsx", "plain text"), kNoLimit);
  EXPECT_EQ(not_zip.outcome, Outcome::kFailed);
  EXPECT_THAT(not_zip.text, ::testing::StartsWith("invalid Zip archive: ")) << not_zip;
}

TEST(Extract, PathSwappedAfterTheTestIsNeverReadOrFollowed) {
  TempDir dir;
  const std::string tested_path = dir.write("tested.txt", "tested");
  const auto tested = platform::real_fs().lstat(tested_path);
  ASSERT_TRUE(tested);

  const std::string fifo = dir.join("swapped-fifo.txt");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string link = dir.join("swapped-link.txt");
  ASSERT_EQ(::symlink(tested_path.c_str(), link.c_str()), 0);
  // A regular, readable file, so checking the type after opening is not enough; what was opened
  // must also match the status tested earlier.
  const std::string other = dir.write("swapped-file.txt", "another file");
  const std::string pdf_fifo = dir.join("swapped.pdf");
  ASSERT_EQ(::mkfifo(pdf_fifo.c_str(), 0600), 0);

  // The first three paths go to the plain text reader, the last to the PDF one, so both must avoid
  // blocking on a FIFO. Each path is reported as the regular file tested.txt and therefore gets
  // past the first tests.
  for (const std::string& path : {fifo, link, other, pdf_fifo}) {
    SwappedFs fs(path, *tested);
    Options options;
    options.fs = &fs;
    EXPECT_EQ(extract(path, kNoLimit, options), kUnsupported) << path;
  }
}

TEST(ReadText, EncodingsAndTheNulTest) {
  // The s suffix keeps embedded NULs; without it a string would end at the first one. In the pair,
  // D83D and DE00 combine to 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A high surrogate followed
  // by "x" becomes U+FFFD and the "x" survives. The NUL test covers the first 8192 bytes, so a NUL
  // at index 8191 makes the file non-text and one at 8192 stays in the text.
  struct Case {
    std::string bytes;
    std::optional<std::string> text;
  } cases[] = {
      {"\xFF\xFEh\0i\0!"s, "hi"},                        // LE, odd last byte ignored
      {"\xFE\xFF\0h\0i"s, "hi"},                         // BE
      {"\xFF\xFE\x3D\xD8\x00\xDE"s, "\U0001F600"},       // surrogate pair
      {"\xFF\xFE\x3D\xD8x\0"s, "\uFFFDx"},               // lone high surrogate
      {"\xFF\xFE\0\xDC"s, "\uFFFD"},                     // lone low surrogate
      {"\xFF\xFE"s, ""},                                 // the byte-order mark alone
      {"\xFF\xFE\0\0"s, "\0"s},                          // UTF-16 skips the NUL test
      {"\xEF\xBB\xBFhi"s, "\uFEFFhi"},                   // a UTF-8 mark stays text
      {"caf\xE9 ok"s, "caf\uFFFD ok"},                   // invalid UTF-8
      {std::string(8191, 'a') + '\0', std::nullopt},     // NUL at the last byte of the window
      {std::string(8192, 'a') + '\0', std::string(8192, 'a') + '\0'},  // just outside it
      {"\xFF"s, "\uFFFD"},                               // one byte: no mark
      {""s, ""},
  };
  TempDir dir;
  for (const auto& c : cases) {
    const std::string path = dir.write("f", c.bytes);
    // Two levels: the outer result says whether reading worked, the inner optional whether the
    // content is text.
    auto got = read_text(path);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(*got, c.text) << ::testing::PrintToString(c.bytes.substr(0, 16));
  }
}

TEST(ReadText, ReadsAtMostTwoMebibytes) {
  TempDir dir;
  std::string bytes(kMaxReadBytes - 1, 'a');
  // The last byte read is 0xC3, the first half of the character, so it decodes to U+FFFD and
  // "tail" is never seen. The result is 2 bytes longer than the limit, because U+FFFD takes three
  // bytes in UTF-8.
  bytes += "\xC3\xA9tail";  // é straddles the limit
  auto got = read_text(dir.write("long.txt", bytes));
  ASSERT_TRUE(got && *got);
  EXPECT_EQ(**got, std::string(kMaxReadBytes - 1, 'a') + "\uFFFD");
}

TEST(ReadText, LinksFifosAndFoldersAreNotRead) {
  TempDir dir;
  const std::string target = dir.write("t.txt", "secret");
  const std::string link = dir.join("l.txt");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  const std::string fifo = dir.join("p.txt");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Entries that are not regular files are a success without text, not an error; only the missing
  // path below yields an error.
  for (const std::string& path : {link, fifo, dir.mkdir("d")}) {
    auto got = read_text(path);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(*got, std::nullopt) << path;
  }
  auto gone = read_text(dir.join("gone"));
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace ferrow::extract
