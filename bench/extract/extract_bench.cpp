// Extraction throughput on generated documents that look like real ones:
// prose with accented words, HTML with attributes, entities, scripts and
// styles, RTF with a font table, groups and escapes, and a multi-page PDF.
//
// The PDF figures are wall-clock time, since the work happens in the helper
// process; helper_cpu_ms is that process's CPU time per document. The cost of
// the helper per document is Extract/pdf_tiny minus PdfInProcess/pdf_tiny:
// the same one-line document through the route and through the library in
// this process.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-page.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "extract/extract.h"
#include "extract/markup.h"
#include "extract/pdf.h"
#include "extract/text.h"
#include "support/pdf_writer.h"
#include "support/temp_dir.h"

namespace ferrow::extract {
namespace {

// Generates text, HTML, RTF and PDF input in memory and times the extraction code on it, from
// single text functions up to the whole extract() route. The builders draw their words from Prose,
// which starts from a fixed state, so the same size gives the same input in each run. Inputs that
// must be read from disk are written once by Files and shared through files(); the others are
// built before the timed loop of the benchmark that uses them. Text inputs come to about
// kDocumentBytes, 1.5 MiB.
constexpr size_t kDocumentBytes = 1536 * 1024;

// Deterministic prose: words, a few accented, sentences and paragraphs.
class Prose {
 public:
  std::string word() {
    static const char* const kWords[] = {
        "the", "quarterly", "report", "shows", "that", "revenue", "grew", "in", "all", "regions",
        "während", "café", "naïve", "über", "résumé", "and", "customers", "asked", "for", "more",
        "detailed", "figures", "on", "costs", "of", "production", "transport", "été", "Köln", "of"};
    return kWords[next() % (sizeof kWords / sizeof *kWords)];
  }
  std::string sentence() {
    std::string s = word();
    // Only ASCII a to z is raised. A word such as "über" starts with a UTF-8 lead byte, which must
    // stay as it is or the character would break.
    s[0] = static_cast<char>(s[0] >= 'a' && s[0] <= 'z' ? s[0] - 32 : s[0]);
    // Adds 6 to 19 words to the first, so a sentence has 7 to 20.
    for (uint32_t n = 6 + next() % 14; n > 0; --n) s += " " + word();
    return s + ". ";
  }
  std::string paragraph() {
    std::string p;
    for (uint32_t n = 3 + next() % 5; n > 0; --n) p += sentence();
    return p;
  }

 private:
  // A linear congruential step that relies on unsigned wrap-around at 32 bits. The low bits of
  // such a generator repeat after very few steps, and the callers reduce the result with small
  // moduli, so the lowest 8 bits are dropped.
  uint32_t next() {
    state_ = state_ * 1664525u + 1013904223u;
    return state_ >> 8;
  }
  uint32_t state_ = 12345;
};

// Prose broken into lines of about 72 bytes.
std::string plain_text(size_t bytes) {
  Prose prose;
  std::string out;
  size_t line = 0;
  while (out.size() < bytes) {
    std::string w = prose.word();
    // Lengths are in bytes, so an accented letter counts as two. With 70 bytes on the line, "the"
    // would reach 73 and starts a new one.
    if (line + w.size() > 72) {
      out += '\n';
      line = 0;
    }
    out += w + ' ';
    line += w.size() + 1;
    // This draws a further word just to decide on a paragraph break and doesn't write it. "of"
    // fills 2 of the 30 slots, so about one word in 15 is followed by a blank line.
    if (prose.word() == "of") out += "\n\n";
  }
  return out;
}

std::string html(size_t bytes) {
  Prose prose;
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Quarterly report</title>\n"
      "<style>body { font: 14px/1.4 sans-serif } .note { color: #555 }</style>\n"
      "<script>window.dataLayer = window.dataLayer || []; function track(e) { dataLayer.push(e); }</script>\n"
      "</head><body>\n";
  // The size is tested once per section, so the result runs past the requested bytes by up to a
  // section and the closing tags.
  for (int n = 0; out.size() < bytes; ++n) {
    out += "<div class=\"section\" id=\"s" + std::to_string(n) + "\"><h2>" + prose.word() + " &amp; " +
           prose.word() + "</h2>\n";
    out += "<p class=\"note\">" + prose.sentence() + "<a href=\"https://example.org/doc/" + std::to_string(n) +
           "\">" + prose.word() + "</a>&nbsp;&#8212; " + prose.paragraph() + "</p>\n";
    out += "<!-- generated section -->\n<ul><li>" + prose.sentence() + "</li><li>" + prose.sentence() +
           "</li></ul></div>\n";
    // Sections 0, 20, 40 and so on get a script, so script content also turns up in the middle of
    // the body.
    if (n % 20 == 0) out += "<script>track({section: " + std::to_string(n) + "});</script>\n";
  }
  return out + "</body></html>\n";
}

std::string rtf(size_t bytes) {
  Prose prose;
  std::string out =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}{\\f1\\fswiss Arial;}}\n"
      "{\\colortbl;\\red0\\green0\\blue0;\\red255\\green0\\blue0;}\n"
      "\\viewkind4\\uc1\\pard\\sa200\\sl276\\slmult1\\f0\\fs24\n";
  while (out.size() < bytes) {
    // Each round mixes bold and italic groups, a hex escape (\'e9 is é in code page 1252) and
    // escaped braces, which are text and must not count as group nesting.
    out += "{\\b " + prose.word() + "} " + prose.sentence() + "caf\\'e9 {\\i " + prose.word() + "} \\{" +
           prose.word() + "\\} " + prose.paragraph() + "\\par\n";
  }
  return out + "}\n";
}

std::string pdf(int pages) {
  Prose prose;
  std::vector<std::vector<std::string>> content(static_cast<size_t>(pages));
  for (auto& page : content) {
    for (int line = 0; line < 55; ++line) {
      std::string l;
      while (l.size() < 80) l += prose.word() + " ";
      page.push_back(l);
    }
  }
  return testing::make_pdf(content);
}

// Members are initialised in the order declared: dir has to stay first, because the others write
// into it and keep the resulting paths.
struct Files {
  testing::TempDir dir;
  std::string text = dir.write("report.txt", plain_text(kDocumentBytes));
  std::string utf16 = dir.write("report-utf16.txt", [] {
    // Half the size, because each byte becomes a two-byte code unit, low byte first to match the
    // FF FE mark. The file ends up near kDocumentBytes.
    const std::string t = plain_text(kDocumentBytes / 2);
    std::string out = "\xFF\xFE";
    for (unsigned char c : t) {  // ASCII and Latin-1 bytes as code units is enough for timing
      out.push_back(static_cast<char>(c));
      out.push_back('\0');
    }
    return out;
  }());
  std::string report_pdf = dir.write("report.pdf", pdf(40));
  std::string tiny_pdf = dir.write("tiny.pdf", testing::make_pdf({{"One line of text."}}));
};

// Built on the first call and kept until exit. BENCHMARK_CAPTURE evaluates its arguments when the
// benchmark runs, so nothing is written at registration.
const Files& files() {
  static const Files f;
  return f;
}

Options options() {
  Options o;
  o.pdf.path = FERROW_BENCH_PDF_HELPER;
  return o;
}

void BM_ReadText(benchmark::State& state, const std::string& path) {
  size_t bytes = 0;
  for (auto _ : state) {
    auto t = read_text(path);
    // A failed read, or one that returns no text, counts as 0 bytes. The rate is based on the text
    // returned, not on the file size.
    bytes = t && *t ? (*t)->size() : 0;
    benchmark::DoNotOptimize(t);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}
BENCHMARK_CAPTURE(BM_ReadText, utf8, files().text);
BENCHMARK_CAPTURE(BM_ReadText, utf16, files().utf16);

// input is bound to a temporary that lives for the whole call, and it is generated before the loop
// starts the timer. The rate counts input bytes, however short the output is.
void BM_TextFunction(benchmark::State& state, std::string (*fn)(std::string_view), const std::string& input) {
  for (auto _ : state) benchmark::DoNotOptimize(fn(input));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(input.size()));
}
BENCHMARK_CAPTURE(BM_TextFunction, strip_markup, strip_markup, html(kDocumentBytes));
BENCHMARK_CAPTURE(BM_TextFunction, strip_rtf, strip_rtf, rtf(kDocumentBytes));
BENCHMARK_CAPTURE(BM_TextFunction, decode_entities, decode_entities, html(kDocumentBytes));
BENCHMARK_CAPTURE(BM_TextFunction, collapse_ws, collapse_ws, plain_text(kDocumentBytes));

// CPU seconds used by the reaped child processes so far.
double children_cpu_secs() {
  rusage r{};
  ::getrusage(RUSAGE_CHILDREN, &r);
  auto secs = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return secs(r.ru_utime) + secs(r.ru_stime);
}

// Input MB/s of the whole entry (status, open, read, handler, cut). For PDF
// also the helper's own CPU time per document.
void BM_Extract(benchmark::State& state, const std::string& path) {
  const Options o = options();
  const auto size = static_cast<int64_t>(std::filesystem::file_size(path));
  size_t text_bytes = 0;
  // The children's total grows over the life of the process, so the value from before the loop is
  // subtracted; otherwise earlier PDF runs would be counted here.
  const double children_before = children_cpu_secs();
  for (auto _ : state) {
    Extraction e = extract(path, UINT64_MAX, o);
    if (e.outcome != Outcome::kText) state.SkipWithError(e.text.c_str());
    text_bytes = e.text.size();
  }
  state.SetBytesProcessed(state.iterations() * size);
  state.counters["text_bytes"] = static_cast<double>(text_bytes);
  // For example, 0.5 s of child time over 100 iterations gives 5 ms per document.
  const double child_ms = (children_cpu_secs() - children_before) * 1000 / static_cast<double>(state.iterations());
  // Runs with no child time, as when no helper is started, leave the counter out.
  if (child_ms > 0) state.counters["helper_cpu_ms"] = child_ms;
}
BENCHMARK_CAPTURE(BM_Extract, txt, files().text);
// Real time also sets the iteration count and the byte rate; this process's own CPU time would
// miss the helper's work.
BENCHMARK_CAPTURE(BM_Extract, pdf, files().report_pdf)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Extract, pdf_tiny, files().tiny_pdf)->UseRealTime()->Unit(benchmark::kMillisecond);

// The library alone, in this process: what the route costs without the helper.
void BM_PdfInProcess(benchmark::State& state, const std::string& path) {
  // The file is read once, outside the timing. poppler doesn't copy raw data, so this buffer must
  // outlive each document made from it.
  const std::string data = [&] {
    std::string d(std::filesystem::file_size(path), '\0');
    std::FILE* f = std::fopen(path.c_str(), "rb");
    benchmark::DoNotOptimize(std::fread(d.data(), 1, d.size(), f));
    std::fclose(f);
    return d;
  }();
  for (auto _ : state) {
    std::unique_ptr<poppler::document> doc(
        poppler::document::load_from_raw_data(data.data(), static_cast<int>(data.size())));
    std::string text;
    for (int i = 0; i < doc->pages(); ++i) {
      std::unique_ptr<poppler::page> page(doc->create_page(i));
      // An empty rectangle selects the whole page.
      auto utf8 = page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout).to_utf8();
      // to_utf8 returns a byte array without a terminating null, hence the explicit length.
      text.append(utf8.data(), utf8.size());
    }
    benchmark::DoNotOptimize(collapse_ws(text));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}
// Parsing happens in this process, so the default CPU time already covers it.
BENCHMARK_CAPTURE(BM_PdfInProcess, pdf, files().report_pdf)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PdfInProcess, pdf_tiny, files().tiny_pdf)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ferrow::extract
