// Throughput of each package route on a realistic generated document: the
// markup a word processor, spreadsheet or presentation writes around a few
// hundred KiB of prose, below the 1 MiB at which reading stops. bytes_per_second
// counts the document's file size; content_rate the uncompressed bytes of the
// XML parts read, or the decoded bytes of the IWA files.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "extract/extract.h"
#include "extract/ooxml.h"
#include "support/package_writer.h"

namespace {

using ferrow::testing::ZipMember;

// Draws prose from a generator with the fixed seed 42. Each benchmark constructs its own instance,
// so its document starts from the same sequence on every run. Sentences and raw numbers come from
// one stream: adding, removing or reordering a draw changes everything generated after it.
class Words {
 public:
  // The length is 6 plus a remainder of 0 to 13, so a sentence has 6 to 19 words; a draw of 27
  // gives 27 % 14 = 13, hence 19. No vocabulary entry holds a markup character, which is why
  // callers can paste the result into XML unescaped. A new word with an ampersand or angle bracket
  // would break that.
  std::string sentence() {
    static const char* vocabulary[] = {"the",   "quarterly", "report", "budget", "of",      "and",  "Straße",
                                       "café",  "2024",      "notes",  "résumé", "draft",   "sales", "forecast",
                                       "team",  "meeting",   "review", "plan",   "revenue", "a",    "to"};
    std::string s;
    int words = 6 + static_cast<int>(gen_() % 14);
    for (int i = 0; i < words; ++i) {
      if (i > 0) s += ' ';
      s += vocabulary[gen_() % std::size(vocabulary)];
    }
    return s + ".";
  }
  uint32_t next() { return gen_(); }

 private:
  std::mt19937 gen_{42};
};

// Splits a paragraph into three runs with only the middle one bold, so its text is scattered over
// several elements. The space before each closing tag separates the sentences, and
// xml:space="preserve" marks it as significant.
std::string word_paragraph(Words& w) {
  std::string p = R"(<w:p w:rsidR="00A1" w:rsidRDefault="00A1"><w:pPr><w:pStyle w:val="BodyText"/><w:spacing w:after="120"/></w:pPr>)";
  for (int run = 0; run < 3; ++run) {
    p += R"(<w:r><w:rPr><w:rFonts w:ascii="Calibri" w:hAnsi="Calibri"/>)";
    if (run == 1) p += "<w:b/>";
    p += R"(<w:sz w:val="22"/></w:rPr><w:t xml:space="preserve">)" + w.sentence() + " </w:t></w:r>";
  }
  return p + "</w:p>";
}

// Whole paragraphs are added until the markup reaches 3 MiB, so the body ends slightly above that.
// The size counts tags as well as prose.
std::vector<ZipMember> docx(Words& w) {
  std::string body;
  while (body.size() < (3u << 20)) body += word_paragraph(w);
  std::string doc = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document )"
                    R"(xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)" +
                    body + "</w:body></w:document>";
  return {{"[Content_Types].xml", "<Types/>"},
          {"word/document.xml", doc},
          {"word/styles.xml", std::string(200000, ' ')},
          {"word/header1.xml", "<w:hdr>" + word_paragraph(w) + "</w:hdr>"},
          {"word/footer1.xml", "<w:ftr>" + word_paragraph(w) + "</w:ftr>"}};
}

// Builds 4 sheets of 2,500 rows and 6 columns: 10,000 cells that refer to shared strings and
// 50,000 numeric ones.
std::vector<ZipMember> xlsx(Words& w) {
  std::string shared = R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)";
  // The number of strings must match the modulus used for column A below, which yields indexes 0
  // to 4999.
  for (int i = 0; i < 5000; ++i) shared += "<si><t>" + w.sentence() + "</t></si>";
  shared += "</sst>";
  std::vector<ZipMember> members = {{"xl/sharedStrings.xml", shared}};
  for (int sheet = 1; sheet <= 4; ++sheet) {
    std::string xml = R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
    for (int row = 1; row <= 2500; ++row) {
      xml += "<row r=\"" + std::to_string(row) + "\" spans=\"1:6\">";
      for (char col = 'A'; col <= 'F'; ++col) {
        std::string ref = std::string(1, col) + std::to_string(row);
        // A cell of type "s" stores an index into the shared strings instead of its text; columns
        // B to F hold the number itself.
        if (col == 'A') {
          xml += "<c r=\"" + ref + "\" t=\"s\"><v>" + std::to_string(w.next() % 5000) + "</v></c>";
        } else {
          xml += "<c r=\"" + ref + "\" s=\"3\"><v>" + std::to_string(w.next() % 100000) + ".25</v></c>";
        }
      }
      xml += "</row>";
    }
    members.push_back({"xl/worksheets/sheet" + std::to_string(sheet) + ".xml", xml + "</sheetData></worksheet>"});
  }
  return members;
}

std::string drawing_text(Words& w) {
  return R"(<p:sp><p:nvSpPr><p:cNvPr id="2" name="Text 1"/></p:nvSpPr><p:txBody><a:bodyPr/><a:p><a:r>)"
         R"(<a:rPr lang="en-US" sz="2400" dirty="0"/><a:t>)" + w.sentence() + "</a:t></a:r></a:p></p:txBody></p:sp>";
}

// Each slide has 40 shapes and its notes page 2, so the 60 pairs of parts carry 2,520 sentences
// spread over 120 small XML files.
std::vector<ZipMember> pptx(Words& w) {
  std::vector<ZipMember> members;
  for (int slide = 1; slide <= 60; ++slide) {
    std::string xml = "<p:sld><p:cSld><p:spTree>";
    for (int shape = 0; shape < 40; ++shape) xml += drawing_text(w);
    members.push_back({"ppt/slides/slide" + std::to_string(slide) + ".xml", xml + "</p:spTree></p:cSld></p:sld>"});
    members.push_back({"ppt/notesSlides/notesSlide" + std::to_string(slide) + ".xml",
                       "<p:notes>" + drawing_text(w) + drawing_text(w) + "</p:notes>"});
  }
  return members;
}

std::vector<ZipMember> odt(Words& w) {
  std::string body;
  // The limit is 1.5 MiB of markup. Each pass adds three sentences, the middle one inside a span,
  // so text sits both directly in the paragraph and in a nested element.
  while (body.size() < (3u << 19)) {
    body += R"(<text:p text:style-name="P1">)" + w.sentence() + R"( <text:span text:style-name="T1">)" +
            w.sentence() + "</text:span> " + w.sentence() + "</text:p>";
  }
  // OpenDocument packages put the mimetype member first, so keep it at the head of the list.
  return {{"mimetype", "application/vnd.oasis.opendocument.text", false},
          {"content.xml", "<office:document-content><office:body><office:text>" + body +
                              "</office:text></office:body></office:document-content>"},
          {"styles.xml", std::string(100000, ' ')}};
}

// Records the way IWA files hold them: numeric fields, references and the
// text of each paragraph, compressed in chunks of at most 64 KiB.
std::string iwa_file(Words& w, size_t decoded_bytes) {
  std::string decoded;
  while (decoded.size() < decoded_bytes) {
    decoded += ferrow::testing::iwa_record(w.sentence() + " " + w.sentence());
    // Keeps the low byte of each draw, giving 24 pseudo-random bytes that compress poorly between
    // the repetitive sentences.
    for (int i = 0; i < 24; ++i) decoded.push_back(static_cast<char>(w.next() & 0xFF));
  }
  std::string iwa;
  // The last chunk takes what is left, since substr stops at the end: 150,000 decoded bytes become
  // chunks of 65,536, 65,536 and 18,928.
  for (size_t at = 0; at < decoded.size(); at += 65536) iwa += ferrow::testing::iwa_chunk(decoded.substr(at, 65536));
  return iwa;
}

// Shared by the generator and both iWork benchmarks, so the reported content follows when the size
// changes.
constexpr size_t kPagesDecodedBytes = 1200 * 1024;

// The 4,096 bytes taken from the document go to the metadata file, so the two targets add up to
// the constant.
std::vector<ZipMember> pages(Words& w) {
  return {{"Index/Document.iwa", iwa_file(w, kPagesDecodedBytes - 4096)},
          {"Index/Metadata.iwa", iwa_file(w, 4096)},
          {"preview.jpg", std::string(50000, 'j'), false}};
}

// The process id keeps benchmark processes running at the same time from overwriting each other's
// files: process 4321 gets ferrow-bench-4321-doc.docx.
std::string temp_path(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("ferrow-bench-" + std::to_string(::getpid()) + "-" + name)).string();
}

struct Fixture {
  std::string path;
  uint64_t file_bytes = 0;
  uint64_t content_bytes = 0;
};

// Takes the size from the written archive, after any compression. content_bytes stays 0 and must
// be set by the caller before run().
Fixture make(const std::string& name, const std::vector<ZipMember>& members) {
  Fixture f;
  f.path = temp_path(name);
  ferrow::testing::write_zip(f.path, members);
  f.file_bytes = std::filesystem::file_size(f.path);
  return f;
}

// Call it after the timing loop, when the iteration count is final. The content counter takes the
// bytes of one iteration, because the library multiplies an iteration-invariant rate by the
// iterations itself. The fixture is deleted here, and remove_all copes with both a single file and
// a folder.
void report(benchmark::State& state, const Fixture& f) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.file_bytes));
  state.counters["content_rate"] = benchmark::Counter(static_cast<double>(f.content_bytes),
                                                      benchmark::Counter::kIsIterationInvariantRate,
                                                      benchmark::Counter::kIs1024);
  std::filesystem::remove_all(f.path);
}

// Through the extraction entry, as the content batch calls it.
void run(benchmark::State& state, const Fixture& f) {
  for (auto _ : state) {
    auto got = ferrow::extract::extract(f.path, UINT64_MAX);
    // Any outcome other than text marks the benchmark as failed, with the result's text as the
    // message, so a quick refusal cannot pass for high throughput.
    if (got.outcome != ferrow::extract::Outcome::kText) state.SkipWithError(got.text.c_str());
    benchmark::DoNotOptimize(got);
  }
  report(state, f);
}

// Generation and writing happen before the timing loop. The extension names the file and also
// selects the parts that count as content, so it has to agree with the builder.
void BM_Ooxml(benchmark::State& state, const char* ext, std::vector<ZipMember> (*build)(Words&)) {
  Words w;
  std::vector<ZipMember> members = build(w);
  Fixture f = make(std::string("doc.") + ext, members);
  for (const ZipMember& m : members) {
    if (ferrow::extract::is_text_part(ext, m.name)) f.content_bytes += m.data.size();
  }
  run(state, f);
}
// The arguments are the case name, the extension and the builder function.
BENCHMARK_CAPTURE(BM_Ooxml, docx, "docx", docx)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Ooxml, xlsx, "xlsx", xlsx)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Ooxml, pptx, "pptx", pptx)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Ooxml, odt, "odt", odt)->Unit(benchmark::kMillisecond);

void BM_IWorkSingleFile(benchmark::State& state) {
  Words w;
  Fixture f = make("doc.pages", pages(w));
  f.content_bytes = kPagesDecodedBytes;
  run(state, f);
}
BENCHMARK(BM_IWorkSingleFile)->Unit(benchmark::kMillisecond);

// A fresh generator gives the same IWA contents as the single-file benchmark, here as loose files
// in a directory. The preview is left out and file_bytes is summed from the written members, as
// there is no archive to measure.
void BM_IWorkFolder(benchmark::State& state) {
  Words w;
  Fixture f;
  f.path = temp_path("folder.pages");
  std::filesystem::create_directories(f.path + "/Index");
  for (const ZipMember& m : pages(w)) {
    if (!m.name.ends_with(".iwa")) continue;
    ferrow::testing::write_file(f.path + "/" + m.name, m.data);
    f.file_bytes += m.data.size();
  }
  f.content_bytes = kPagesDecodedBytes;
  run(state, f);
}
BENCHMARK(BM_IWorkFolder)->Unit(benchmark::kMillisecond);

}  // namespace
