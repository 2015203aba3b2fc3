#include "extract/pdf.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "extract/byte_limits.h"
#include "extract/extract.h"
#include "support/pdf_writer.h"
#include "support/temp_dir.h"

namespace ferrow::extract {
namespace {

using ::testing::StartsWith;
using testing::make_pdf;
using testing::TempDir;

Options with_helper(std::string helper_path) {
  Options o;
  o.pdf.path = std::move(helper_path);
  return o;
}

Options real_helper() { return with_helper(FERROW_TEST_PDF_HELPER); }

// The mode is the end of the executable's name, so it has to match one that the build produces.
Options stand_in(const std::string& mode) {
  return with_helper(std::string(FERROW_TEST_FAKE_PDF_DIR) + "/fake-pdf-" + mode);
}

TEST(PdfRoute, TextOfEveryPageWithWhiteSpaceCollapsed) {
  TempDir dir;
  // The page without lines adds nothing, not even a second space. The single bytes \xE9 and \xEF
  // in the PDF come out as UTF-8.
  const std::string path = dir.write(
      "two.pdf", make_pdf({{"Hello   PDF", "world (of text)"}, {}, {"Second page", "caf\xE9 na\xEFve"}}));
  EXPECT_EQ(extract(path, kNoLimit, real_helper()),
            Extraction::text_of("Hello PDF world (of text) Second page café naïve"));
}

TEST(PdfRoute, TextIsCutToOneMebibyteInTheHelper) {
  TempDir dir;
  const std::string line = "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor";
  // 260 pages of 55 lines with 78 characters each make 1,115,400 bytes, more than the 1,048,576
  // allowed. The text is plain ASCII, so the cut cannot fall inside a character and the size is
  // exact.
  std::vector<std::vector<std::string>> pages(260, std::vector<std::string>(55, line));
  const Extraction e = extract(dir.write("long.pdf", make_pdf(pages)), kNoLimit, real_helper());
  ASSERT_EQ(e.outcome, Outcome::kText);
  EXPECT_EQ(e.text.size(), kMaxTextBytes);
}

TEST(PdfRoute, DamagedDocumentIsRejectedByTheLibrary) {
  TempDir dir;
  const std::string good = make_pdf({{"text"}});
  // Three kinds of damage: no PDF structure, an empty file, and a real document cut off after 20
  // bytes.
  for (const std::string& bytes : {std::string("not a PDF at all"), std::string(), good.substr(0, 20)}) {
    const Extraction e = extract(dir.write("bad.pdf", bytes), kNoLimit, real_helper());
    EXPECT_EQ(e.outcome, Outcome::kFailed) << e;
    EXPECT_THAT(e.text, StartsWith("pdf: PDF error: ")) << e;
  }
}

TEST(PdfRoute, RejectionFormsOfTheHelper) {
  TempDir dir;
  const std::string path = dir.write("doc.pdf", make_pdf({{"text"}}));
  // The reply's tag alone selects the wording; "detail" is passed through unchanged.
  EXPECT_EQ(extract(path, kNoLimit, stand_in("pdf_error")), Extraction::failed("pdf: PDF error: detail"));
  EXPECT_EQ(extract(path, kNoLimit, stand_in("io_error")), Extraction::failed("pdf: IO error: detail"));
  EXPECT_EQ(extract(path, kNoLimit, stand_in("format_error")),
            Extraction::failed("pdf: Formating error: detail"));
}

TEST(PdfRoute, AHelperThatFailsGivesExtractorPanicked) {
  TempDir dir;
  // Larger than a socket buffer, so a helper that stops reading is noticed.
  const std::string path = dir.write("doc.pdf", std::string(4 << 20, '%'));
  for (const char* mode : {"crash", "flood", "quit", "exit1"}) {  // SIGSEGV, an endless reply, no reply, status 1
    EXPECT_EQ(extract(path, kNoLimit, stand_in(mode)), Extraction::failed("extractor panicked")) << mode;
  }
  // A helper that cannot be started is reported just like one that breaks down while running.
  EXPECT_EQ(extract(path, kNoLimit, with_helper(dir.join("no-such-helper"))),
            Extraction::failed("extractor panicked"));
  // The next document is unaffected.
  EXPECT_EQ(extract(dir.write("ok.pdf", make_pdf({{"fine"}})), kNoLimit, real_helper()),
            Extraction::text_of("fine"));
}

// Reaching a limit may be the machine's doing (a busy one stretches the time
// a document takes), so it is told apart from a verdict on the document.
TEST(PdfRoute, AHelperThatReachesALimitSaysWhichOne) {
  TempDir dir;
  const std::string path = dir.write("doc.pdf", std::string(4 << 20, '%'));
  struct Case {
    std::string mode;
    // Lowers only the limit under test; the others keep their defaults, so the message shows which
    // one was hit.
    void (*tune)(PdfHelper&);
    std::string message;
  } cases[] = {
      {"hang", [](PdfHelper& h) { h.timeout_ms = 300; }, "pdf: reading took more than 0.3 s"},
      {"linger", [](PdfHelper& h) { h.timeout_ms = 300; }, "pdf: reading took more than 0.3 s"},  // answers, never exits
      {"spin", [](PdfHelper& h) { h.cpu_limit_secs = 1; }, "pdf: reading needed more than 1 s of processor time"},
      {"hog", [](PdfHelper& h) { h.memory_limit_bytes = 64 << 20; }, "pdf: reading needed more than 64 MiB of memory"},
  };
  for (const auto& c : cases) {
    Options options = stand_in(c.mode);
    c.tune(options.pdf);
    EXPECT_EQ(extract(path, kNoLimit, options), (Extraction{Outcome::kOverLimit, c.message})) << c.mode;
  }
  // Twice the CPU time and memory, four times the wall-clock time.
  PdfHelper roomy = with_room(PdfHelper{});
  // The defaults behind these numbers are 15 s of processor time, 1 GiB and 30 s of wall-clock
  // time.
  EXPECT_EQ(roomy.cpu_limit_secs, 30u);
  EXPECT_EQ(roomy.memory_limit_bytes, 2ull << 30);
  EXPECT_EQ(roomy.timeout_ms, 120'000u);
}

TEST(PdfRoute, SendsTheFileUpToTheTestedSize) {
  TempDir dir;
  const std::string path = dir.write("doc.pdf", "0123456789");
  auto tested = platform::real_fs().lstat(path);
  ASSERT_TRUE(tested);
  // The file grew after its size was tested: the rest is never read.
  tested->size_bytes = 4;
  PdfHelper echo;
  echo.path = std::string(FERROW_TEST_FAKE_PDF_DIR) + "/fake-pdf-echo";
  EXPECT_EQ(pdf_text(path, &*tested, echo).result, HandlerResult("0123"));
  // Without a tested status there is no size to hold to, and the whole file is sent.
  EXPECT_EQ(pdf_text(path, nullptr, echo).result, HandlerResult("0123456789"));
}

TEST(PdfRoute, HelperIsFoundBesideTheExecutableOrInTheBuildTree) {
  const std::string found = default_pdf_helper_path();
  EXPECT_THAT(found, ::testing::EndsWith("/ferrow-pdf-text"));
  // The path has to name a file that can be executed, not just end in the right name.
  EXPECT_EQ(::access(found.c_str(), X_OK), 0) << found;
}

}  // namespace
}  // namespace ferrow::extract
