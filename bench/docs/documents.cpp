/*
 * Fills a folder tree with generated prose in thirteen kinds of document and picks search queries
 * whose document counts are known. write_documents reads a word list into a Vocabulary, has Writer
 * draw the text of one document at a time, and hands it to the function that a randomly picked
 * Kind names. Writer counts on the way in how many documents a word occurs, and pick_queries reads
 * those counts once the last document is done. A single Rng runs through all steps, so their order
 * and number of draws are part of the result.
 */
#include "documents.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/package_writer.h"
#include "support/pdf_writer.h"

namespace ferrow::bench {
namespace {

using testing::ZipMember;

// mt19937_64's output is fixed by the standard; the distributions are not,
// so every draw below is built from its raw output.
class Rng {
 public:
  explicit Rng(uint64_t seed) : gen_(seed) {}
  uint64_t below(uint64_t n) { return gen_() % n; }
  // The top 53 bits scaled by 2^-53: a multiple of that step from 0 up to, but not including, 1.
  double unit() { return static_cast<double>(gen_() >> 11) * 0x1.0p-53; }
  bool chance(double p) { return unit() < p; }
  // The Box-Muller transform, of whose two results one is used, so a call costs two draws. The
  // floor on u keeps log() away from 0.
  double normal() {
    double u = std::max(unit(), 1e-300);
    return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * M_PI * unit());
  }

 private:
  std::mt19937_64 gen_;
};

// The head of the distribution: words that open most English sentences.
constexpr std::array<std::string_view, 48> kFunctionWords = {
    "the",  "of",   "and",   "to",    "a",    "in",    "is",   "it",   "that", "for",  "was",  "on",
    "are",  "as",   "with",  "they",  "be",   "at",    "have", "this", "from", "or",   "had",  "by",
    "not",  "but",  "what",  "some",  "we",   "can",   "were", "all",  "there", "when", "your", "an",
    "each", "which", "their", "if",   "will", "about", "then", "them", "would", "so",   "these", "been"};

// Zipf-Mandelbrot: P(rank r) is proportional to 1 / (r + 2.7).
class Vocabulary {
 public:
  Vocabulary(std::vector<std::string> words, Rng& rng);
  size_t size() const { return words_.size(); }
  const std::string& word(size_t id) const { return words_[id]; }
  // Searches the running sums for the first one above the draw. They start 0.370, 0.641, so a
  // scaled draw of 0.5 gives id 1, the second word. The sums are not normalised; scaling by the
  // last one makes up for that.
  size_t draw(Rng& rng) const {
    return static_cast<size_t>(std::upper_bound(cdf_.begin(), cdf_.end(), rng.unit() * cdf_.back()) - cdf_.begin());
  }
  bool contains(const std::string& w) const { return all_.contains(w); }
  // Ids below this are function words; content words start here.
  static constexpr size_t kHead = kFunctionWords.size();

 private:
  std::vector<std::string> words_;
  std::vector<double> cdf_;
  // The words again as a set, for contains().
  std::unordered_set<std::string> all_;
};

// An id is also a frequency rank. The function words take the first 48 ids and are removed from
// the list, so that no word has two ids; the others are shuffled, which keeps the alphabet from
// deciding which words are common.
Vocabulary::Vocabulary(std::vector<std::string> words, Rng& rng) {
  for (auto w : kFunctionWords) words_.emplace_back(w);
  std::unordered_set<std::string> head(words_.begin(), words_.end());
  std::erase_if(words, [&](const std::string& w) { return head.contains(w); });
  for (size_t i = words.size(); i > 1; --i) std::swap(words[i - 1], words[rng.below(i)]);
  words_.insert(words_.end(), words.begin(), words.end());
  double sum = 0;
  for (size_t r = 0; r < words_.size(); ++r) cdf_.push_back(sum += 1.0 / (static_cast<double>(r) + 2.7));
  if (cdf_.size() > 0) cdf_.back() = std::nextafter(cdf_.back(), 0.0);  // draw() never runs off the end
  all_.insert(words_.begin(), words_.end());
}

// Lower-case words of 3 to 14 letters, ASCII or Latin-1 (café, naïve); no
// names, no possessives. Sorted and unique so the file's order does not matter.
bool usable_word(std::string_view w) {
  // Counts characters, not bytes: "café" takes five bytes and counts four letters.
  size_t letters = 0;
  for (size_t i = 0; i < w.size(); ++i, ++letters) {
    const auto c = static_cast<unsigned char>(w[i]);
    if (c >= 'a' && c <= 'z') continue;
    // In UTF-8 the bytes A0 to BF after C3 are the letters à to ÿ, except B7, which is the
    // division sign.
    const bool latin1_lower = c == 0xC3 && i + 1 < w.size() && static_cast<unsigned char>(w[i + 1]) >= 0xA0 &&
                              static_cast<unsigned char>(w[i + 1]) != 0xB7;
    if (!latin1_lower) return false;
    // Steps over the second byte; the loop itself steps over the first.
    ++i;
  }
  return letters >= 3 && letters <= 14;
}

Result<std::vector<std::string>> read_words(const std::string& path) {
  std::ifstream in(path);
  if (!in) return fail(path + ": " + std::strerror(errno) + " (the bench set-up installs a word list)");
  std::vector<std::string> words;
  for (std::string line; std::getline(in, line);) {
    if (usable_word(line)) words.push_back(line);
  }
  // The shuffle in Vocabulary starts from this order, so the same set of words gives the same
  // ranks however the file lists them.
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  if (words.size() < 1000) return fail(path + ": fewer than 1000 usable words");
  return words;
}

using Paragraphs = std::vector<std::vector<std::string>>;  // sentences per paragraph

struct Prose {
  std::string title;
  Paragraphs paragraphs;
  // The sentences with one separator each, before any markup or escaping; the title is not
  // included.
  uint64_t bytes = 0;
};

// Draws the prose of the documents and counts, per word, the documents it
// appears in.
class Writer {
 public:
  // seen_ starts at SIZE_MAX, which is not a document's index, so that the words of document 0 are
  // counted as well. The vocabulary and the generator are held by reference and must outlive the
  // writer.
  Writer(const Vocabulary& v, Rng& rng, size_t phrase_a, size_t phrase_b)
      : vocab_(v), rng_(rng), phrase_a_(phrase_a), phrase_b_(phrase_b), df_(v.size()), seen_(v.size(), SIZE_MAX) {}

  Prose document(size_t doc);
  size_t df(size_t id) const { return df_[id]; }
  size_t phrase_docs() const { return phrase_docs_; }

 private:
  std::string sentence(size_t doc, bool plant);
  void count(size_t doc, size_t id);

  const Vocabulary& vocab_;
  Rng& rng_;
  size_t phrase_a_, phrase_b_;
  std::vector<uint32_t> df_;
  // Per word, the last document it was counted for.
  std::vector<size_t> seen_;
  size_t phrase_docs_ = 0;
  // Whether the document being written has had the phrase so far.
  bool has_phrase_ = false;
};

void Writer::count(size_t doc, size_t id) {
  // Counts documents, not occurrences: a word used three times in document 7 adds one. This needs
  // documents to be written one after another, each under its own index.
  if (seen_[id] != doc) {
    seen_[id] = doc;
    ++df_[id];
  }
}

std::string capitalised(std::string w) {
  if (!w.empty() && w[0] >= 'a' && w[0] <= 'z') w[0] = static_cast<char>(w[0] - 'a' + 'A');
  return w;
}

std::string Writer::sentence(size_t doc, bool plant) {
  const size_t n = 6 + rng_.below(15);
  // Of 6 to 20 words, the phrase may start at the last but one at the latest, so its second word
  // still fits. Without a phrase, n is a position the loop does not reach.
  const size_t plant_at = plant ? rng_.below(n - 1) : n;
  std::string s;
  size_t prev = SIZE_MAX;
  for (size_t i = 0; i < n; ++i) {
    // The two planted positions take their ids directly and use no draw from the vocabulary.
    const size_t id = !plant || i < plant_at || i > plant_at + 1 ? vocab_.draw(rng_)
                      : i == plant_at                            ? phrase_a_
                                                                 : phrase_b_;
    // Finds the phrase where chance put the words together as well, so the count covers more than
    // the planted ones. prev starts afresh in each sentence, so a pair split by a full stop does
    // not count; one split by a comma does.
    if (prev == phrase_a_ && id == phrase_b_) has_phrase_ = true;
    prev = id;
    count(doc, id);
    // The last word is not preceded by a comma.
    if (i > 0) s += (i + 1 < n && rng_.chance(0.06)) ? ", " : " ";
    s += i == 0 ? capitalised(vocab_.word(id)) : vocab_.word(id);
  }
  return s + (rng_.chance(0.1) ? "?" : ".");
}

Prose Writer::document(size_t doc) {
  // Words per document: log-normal around 1,000, from 60 to 40,000.
  const double words = std::clamp(std::exp(std::log(1000.0) + 1.0 * rng_.normal()), 60.0, 40'000.0);
  const bool plant = rng_.chance(0.03);
  has_phrase_ = false;
  Prose p;
  size_t written = 0;
  size_t sentences = 0;
  while (static_cast<double>(written) < words) {
    auto& para = p.paragraphs.emplace_back();
    // Three to eight sentences, fewer when the word count is reached within the paragraph.
    for (size_t k = 3 + rng_.below(6); k > 0 && static_cast<double>(written) < words; --k) {
      // The phrase goes into the third sentence. That one is always written: two sentences hold at
      // most 40 words, the shortest document asks for 60, and a paragraph plans at least three.
      // The counter moves only in documents that get the phrase.
      para.push_back(sentence(doc, plant && sentences++ == 2));
      // Words contain no blanks, so a sentence has one word more than it has blanks.
      written += static_cast<size_t>(std::count(para.back().begin(), para.back().end(), ' ')) + 1;
      p.bytes += para.back().size() + 1;
    }
  }
  if (has_phrase_) ++phrase_docs_;
  const std::string& first = p.paragraphs.front().front();
  size_t cut = 0;
  // Runs to just after the fourth blank, which the next line drops, so the title is the first four
  // words: "The cat sat, on the mat now." gives "The cat sat on" once the comma is removed. With
  // letters and blanks alone, it can serve in a file name.
  for (int spaces = 0; cut < first.size() && spaces < 4; ++cut) spaces += first[cut] == ' ';
  p.title = first.substr(0, cut > 0 && first[cut - 1] == ' ' ? cut - 1 : cut);
  std::erase_if(p.title, [](char c) { return c == ',' || c == '.' || c == '?'; });
  return p;
}

// ---- escaping -------------------------------------------------------------

std::string xml_escaped(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 8);
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// The PDF writer takes Latin-1; every word of the list fits.
std::string latin1(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == 0xC3 && i + 1 < s.size()) {
      // Puts the low six bits of the second byte onto C0: é is C3 A9 in UTF-8, A9 & 3F is 29, and
      // C0 + 29 is E9. Bytes that fit neither branch are dropped.
      out.push_back(static_cast<char>(0xC0 + (static_cast<unsigned char>(s[++i]) & 0x3F)));
    } else if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

std::string joined(const std::vector<std::string>& sentences) {
  std::string out;
  for (const auto& s : sentences) out += (out.empty() ? "" : " ") + s;
  return out;
}

// ---- one writer per kind ---------------------------------------------------

void write_txt(const std::string& path, const Prose& p) {
  std::string out = p.title + "\n\n";
  for (const auto& para : p.paragraphs) out += joined(para) + "\n\n";
  testing::write_file(path, out);
}

void write_md(const std::string& path, const Prose& p) {
  std::string out = "# " + p.title + "\n\n";
  for (size_t i = 0; i < p.paragraphs.size(); ++i) {
    // Every fifth paragraph turns into a section: its first sentence is the heading and the others
    // are list items.
    if (i % 5 == 4) {
      out += "## " + p.paragraphs[i].front() + "\n\n";
      for (size_t k = 1; k < p.paragraphs[i].size(); ++k) out += "- " + p.paragraphs[i][k] + "\n";
      out += "\n";
    } else {
      out += joined(p.paragraphs[i]) + "\n\n";
    }
  }
  testing::write_file(path, out);
}

void write_html(const std::string& path, const Prose& p) {
  std::string out = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + xml_escaped(p.title) +
                    "</title><style>body { font-family: sans-serif; }</style></head>\n<body><h1>" +
                    xml_escaped(p.title) + "</h1>\n";
  for (const auto& para : p.paragraphs) {
    out += "<p>";
    for (size_t k = 0; k < para.size(); ++k) {
      // The second sentence of a paragraph is emphasised, so inline tags stand between the words
      // of the running text. The blank goes outside the tag and keeps the sentences apart.
      out += k == 1 ? "<em>" + xml_escaped(para[k]) + "</em> " : xml_escaped(para[k]) + " ";
    }
    out += "&nbsp;</p>\n";
  }
  testing::write_file(path, out + "</body></html>\n");
}

void write_rtf(const std::string& path, const Prose& p) {
  std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Helvetica;}}\n\\f0\\fs24 {\\b " +
                    p.title + "}\\par\n";
  for (const auto& para : p.paragraphs) out += "\\pard " + joined(para) + "\\par\n";
  testing::write_file(path, out + "}\n");
}

void write_pdf(const std::string& path, const Prose& p) {
  std::vector<std::vector<std::string>> pages(1);
  auto add_line = [&](std::string line) {
    // A page takes 52 lines, and a new one is opened when a line needs it, so the file doesn't end
    // in an empty page.
    if (pages.back().size() == 52) pages.emplace_back();
    pages.back().push_back(std::move(line));
  };
  add_line(latin1(p.title));
  for (const auto& para : p.paragraphs) {
    std::string line;
    for (const auto& s : para) {
      // After the last word, find() reports no blank and sp becomes the size, so at ends one past
      // it and the loop stops. For "a bc", at goes 0, 2, 5.
      for (size_t at = 0; at <= s.size();) {
        size_t sp = std::min(s.find(' ', at), s.size());
        std::string w = latin1(s.substr(at, sp - at));
        // Lines hold up to 88 characters with the blank counted: a line of 80 takes a word of 7
        // but not of 8. The word is converted first, so é counts as one. exchange() hands over the
        // full line and leaves an empty one to go on with.
        if (!line.empty() && line.size() + 1 + w.size() > 88) add_line(std::exchange(line, ""));
        line += (line.empty() ? "" : " ") + w;
        at = sp + 1;
      }
    }
    if (!line.empty()) add_line(line);
    add_line("");
  }
  testing::write_file(path, testing::make_pdf(pages));
}

constexpr std::string_view kXmlDecl = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";

// main_part is given without a leading slash, which is added here, and must match the member's
// name in the archive. extra is inserted as it stands and has to be well-formed XML.
std::string content_types(std::string_view main_part, std::string_view main_type, std::string_view extra = "") {
  return std::string(kXmlDecl) +
         R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
         R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
         R"(<Default Extension="xml" ContentType="application/xml"/>)"
         R"(<Override PartName="/)" + std::string(main_part) + R"(" ContentType=")" + std::string(main_type) +
         R"("/>)" + std::string(extra) + "</Types>";
}

// Points a reader that opens the package at its main part, so the name must be the one given to
// content_types.
std::string package_rels(std::string_view main_part) {
  return std::string(kXmlDecl) +
         R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
         R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target=")" +
         std::string(main_part) + R"("/></Relationships>)";
}

std::string core_props(const Prose& p) {
  return std::string(kXmlDecl) +
         R"(<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" )"
         R"(xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>)" + xml_escaped(p.title) +
         "</dc:title><dc:creator>Bench</dc:creator></cp:coreProperties>";
}

void write_docx(const std::string& path, const Prose& p) {
  std::string body;
  for (const auto& para : p.paragraphs) {
    body += R"(<w:p><w:pPr><w:spacing w:after="120"/></w:pPr>)";
    for (size_t k = 0; k < para.size(); ++k) {
      // Each sentence is a run of its own, the first one bold. The blank at its end is part of the
      // text, and xml:space="preserve" keeps it, or the last word would join the first one of the
      // next run.
      body += "<w:r>" + std::string(k == 0 ? "<w:rPr><w:b/></w:rPr>" : "") + R"(<w:t xml:space="preserve">)" +
              xml_escaped(para[k]) + " </w:t></w:r>";
    }
    body += "</w:p>";
  }
  const std::string doc = std::string(kXmlDecl) +
                          R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)" +
                          body + R"(<w:sectPr/></w:body></w:document>)";
  testing::write_zip(path, {{"[Content_Types].xml",
                             content_types("word/document.xml",
                                           "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml")},
                            {"_rels/.rels", package_rels("word/document.xml")},
                            {"docProps/core.xml", core_props(p)},
                            {"word/document.xml", doc}});
}

void write_xlsx(const std::string& path, const Prose& p) {
  std::string strings;
  std::string rows;
  size_t n = 0;
  for (const auto& para : p.paragraphs) {
    for (const auto& s : para) {
      // Strings are appended in step with the rows, one per sentence, repeats included, so a row's
      // string can be found by its number alone.
      strings += "<si><t>" + xml_escaped(s) + "</t></si>";
      const std::string r = std::to_string(++n);
      // Rows count from 1 and shared strings from 0, hence n - 1. Column B gets a number derived
      // from the row: row 1 has 37.5, and row 30, from 1110 % 1000, has 110.5.
      rows += R"(<row r=")" + r + R"("><c r="A)" + r + R"(" t="s"><v>)" + std::to_string(n - 1) + R"(</v></c><c r="B)" +
              r + R"("><v>)" + std::to_string(n * 37 % 1000) + ".5</v></c></row>";
    }
  }
  const std::string ns = R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";
  // The sheet and the string table need types of their own; without these entries they would fall
  // under the general one for "xml".
  const std::string extra =
      R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)"
      R"(<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>)";
  testing::write_zip(
      path, {{"[Content_Types].xml",
              content_types("xl/workbook.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
                            extra)},
             {"_rels/.rels", package_rels("xl/workbook.xml")},
             {"docProps/core.xml", core_props(p)},
             {"xl/workbook.xml", std::string(kXmlDecl) + "<workbook " + ns +
                                     R"(><sheets><sheet name="Sheet1" sheetId="1"/></sheets></workbook>)"},
             {"xl/sharedStrings.xml", std::string(kXmlDecl) + "<sst " + ns + ">" + strings + "</sst>"},
             {"xl/worksheets/sheet1.xml",
              std::string(kXmlDecl) + "<worksheet " + ns + "><sheetData>" + rows + "</sheetData></worksheet>"}});
}

std::string slide_xml(const std::vector<std::string>& texts) {
  std::string shapes;
  for (const auto& t : texts) {
    shapes += R"(<p:sp><p:txBody><a:bodyPr/><a:p><a:r><a:rPr lang="en-US"/><a:t>)" + xml_escaped(t) +
              "</a:t></a:r></a:p></p:txBody></p:sp>";
  }
  return std::string(kXmlDecl) +
         R"(<p:sld xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
         R"(xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"><p:cSld><p:spTree>)" +
         shapes + "</p:spTree></p:cSld></p:sld>";
}

void write_pptx(const std::string& path, const Prose& p) {
  std::vector<ZipMember> members = {
      {"[Content_Types].xml",
       content_types("ppt/presentation.xml",
                     "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml")},
      {"_rels/.rels", package_rels("ppt/presentation.xml")},
      {"docProps/core.xml", core_props(p)},
      {"ppt/presentation.xml", std::string(kXmlDecl) +
                                   R"(<p:presentation xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"/>)"}};
  // One slide per paragraph, numbered from 1, with a text shape for each sentence.
  for (size_t i = 0; i < p.paragraphs.size(); ++i) {
    members.push_back({"ppt/slides/slide" + std::to_string(i + 1) + ".xml", slide_xml(p.paragraphs[i])});
  }
  testing::write_zip(path, members);
}

void write_odt(const std::string& path, const Prose& p) {
  std::string body = R"(<text:h text:outline-level="1">)" + xml_escaped(p.title) + "</text:h>";
  for (const auto& para : p.paragraphs) body += "<text:p>" + xml_escaped(joined(para)) + "</text:p>";
  const std::string ns = R"(xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
                         R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2")";
  // OpenDocument asks for the mimetype member at the start of the archive and uncompressed, so it
  // has to stay first in this list.
  testing::write_zip(
      path,
      {{"mimetype", "application/vnd.oasis.opendocument.text", false},
       {"META-INF/manifest.xml",
        std::string(kXmlDecl) +
            R"(<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.2">)"
            R"(<manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.text"/>)"
            R"(<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/></manifest:manifest>)"},
       {"meta.xml", std::string(kXmlDecl) + "<office:document-meta " + ns +
                        R"( xmlns:dc="http://purl.org/dc/elements/1.1/"><office:meta><dc:title>)" +
                        xml_escaped(p.title) + "</dc:title></office:meta></office:document-meta>"},
       {"content.xml", std::string(kXmlDecl) + "<office:document-content " + ns + "><office:body><office:text>" + body +
                           "</office:text></office:body></office:document-content>"}});
}

// IWA files: records holding each paragraph's text between numeric fields, in
// Snappy chunks of at most 64 KiB of decoded bytes.
std::string iwa_file(const Prose& p) {
  std::string decoded = testing::iwa_record(p.title);
  // The length is passed explicitly because the last of the four bytes is zero, which would
  // otherwise end the string early.
  for (const auto& para : p.paragraphs) decoded += testing::iwa_record(joined(para)) + std::string("\x28\x07\x30\x00", 4);
  std::string out;
  // Cuts by size alone, so a paragraph may run across two chunks: 150,000 bytes become 65,536,
  // 65,536 and 18,928.
  for (size_t at = 0; at < decoded.size(); at += 65536) out += testing::iwa_chunk(decoded.substr(at, 65536));
  return out;
}

// Shared by the single-file form and the Index.zip of the folder form, so both hold the same
// members.
std::vector<ZipMember> iwa_members(const Prose& p) {
  return {{"Index/Document.iwa", iwa_file(p)},
          {"Index/Metadata.iwa", testing::iwa_chunk(testing::iwa_record("Bench"))},
          {"preview.jpg", std::string(2048, '\xFF'), false}};
}

void write_iwork_file(const std::string& path, const Prose& p) { testing::write_zip(path, iwa_members(p)); }

void make_dir(const std::string& path) {
  // Throws because the kinds' write functions return nothing; write_documents turns the exception
  // into a failed result. A folder that already exists is accepted.
  if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) throw std::runtime_error(path + ": " + std::strerror(errno));
}

// A package folder holding Index.zip.
void write_iwork_zip_folder(const std::string& path, const Prose& p) {
  make_dir(path);
  testing::write_zip(path + "/Index.zip", iwa_members(p));
  testing::write_file(path + "/preview.jpg", std::string(2048, '\xFF'));
}

// A package folder holding the IWA files themselves.
void write_iwork_plain_folder(const std::string& path, const Prose& p) {
  make_dir(path);
  make_dir(path + "/Index");
  testing::write_file(path + "/Index/Document.iwa", iwa_file(p));
  testing::write_file(path + "/Index/Metadata.iwa", testing::iwa_chunk(testing::iwa_record("Bench")));
}

struct Kind {
  // Unlike ext, this tells the two forms of a package apart: "pages" is a single file and "pages/"
  // a folder, though both are named .pages.
  std::string_view label;  // per_kind key
  std::string_view ext;
  uint32_t weight;
  void (*write)(const std::string&, const Prose&);
};

// The weights add up to 100, so each is a percentage of the documents.
constexpr std::array<Kind, 13> kKinds = {{
    {"txt", "txt", 14, write_txt},
    {"md", "md", 10, write_md},
    {"html", "html", 10, write_html},
    {"rtf", "rtf", 6, write_rtf},
    {"pdf", "pdf", 14, write_pdf},
    {"docx", "docx", 12, write_docx},
    {"xlsx", "xlsx", 6, write_xlsx},
    {"pptx", "pptx", 6, write_pptx},
    {"odt", "odt", 8, write_odt},
    {"pages", "pages", 5, write_iwork_file},
    {"numbers", "numbers", 3, write_iwork_file},
    {"pages/", "pages", 3, write_iwork_zip_folder},
    {"key/", "key", 3, write_iwork_plain_folder},
}};

const Kind& pick_kind(Rng& rng) {
  uint32_t total = 0;
  for (const auto& k : kKinds) total += k.weight;
  // Takes off the weights passed until r falls within one: 30 less 14 for txt is 16, less 10 for
  // md is 6, which is within html's 10.
  uint64_t r = rng.below(total);
  for (const auto& k : kKinds) {
    if (r < k.weight) return k;
    r -= k.weight;
  }
  return kKinds[0];
}

// About twenty documents per folder, two levels deep, named from the words.
std::vector<std::string> make_folders(const std::string& root, size_t documents, const Vocabulary& v, Rng& rng) {
  static constexpr std::array<std::string_view, 8> kTop = {"Work",    "Personal", "Projects", "Archive",
                                                            "Reports", "Notes",    "Clients",  "Research"};
  std::vector<std::string> folders;
  for (auto top : kTop) {
    make_dir(root + "/" + std::string(top));
    folders.push_back(root + "/" + std::string(top));
  }
  // 10,000 documents give 500 folders; with fewer than 180, the eight top folders are all there
  // is.
  const size_t wanted = std::max<size_t>(kTop.size(), documents / 20);
  while (folders.size() < wanted) {
    std::string name = capitalised(v.word(Vocabulary::kHead + rng.below(5000)));
    if (rng.chance(0.3)) name += " " + std::to_string(2016 + rng.below(9));
    // Only the first eight elements, the top folders, serve as parents, which limits the tree to
    // two levels although the list grows.
    std::string path = folders[rng.below(kTop.size())] + "/" + name;
    // A name already taken is drawn again. This also happens when the root still holds folders of
    // an earlier run, and the extra draws then change all that follows.
    if (std::filesystem::exists(path)) continue;
    make_dir(path);
    folders.push_back(path);
  }
  return folders;
}

uint64_t bytes_on_disk(const std::string& root) {
  uint64_t total = 0;
  // Walks the whole tree, so a package folder counts with the files in it, and so does anything
  // that was in the root before.
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) total += e.file_size();
  }
  return total;
}

// The content word nearest to a share of the documents, of at least min_len
// bytes, ASCII only (so that every tool tokenizes it the same way).
size_t word_near(const Vocabulary& v, const Writer& w, double docs, size_t min_len, size_t not_this) {
  size_t best = SIZE_MAX;
  double best_gap = 1e300;
  for (size_t id = Vocabulary::kHead; id < v.size(); ++id) {
    const std::string& word = v.word(id);
    if (id == not_this || word.size() < min_len || !std::all_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; })) continue;
    double gap = std::abs(static_cast<double>(w.df(id)) - docs);
    // Equal gaps keep the earlier word, the one with the lower rank.
    if (gap < best_gap) best = id, best_gap = gap;
  }
  return best;
}

std::string transposed_miss(const Vocabulary& v, const std::string& word) {
  // Starts at the third letter so that the first two stay right, as in a typing error: "before"
  // becomes "beofre". Equal neighbours are skipped because swapping them changes nothing, and a
  // swap that gives another word of the vocabulary is passed over.
  for (size_t i = 2; i + 1 < word.size(); ++i) {
    if (word[i] == word[i + 1]) continue;
    std::string m = word;
    std::swap(m[i], m[i + 1]);
    if (!v.contains(m)) return m;
  }
  return word + "qz";
}

ContentQueries pick_queries(const Vocabulary& v, const Writer& w, size_t documents, size_t phrase_a, size_t phrase_b) {
  ContentQueries q;
  const double n = static_cast<double>(documents);
  // For 10,000 documents the targets are 4,000 for the common word, 1,500 for the second and 2 for
  // the rare one. The counts stored below are the words' actual ones, which may differ from these
  // targets. The second search leaves out the common word so that the two are distinct.
  const size_t common = word_near(v, w, 0.40 * n, 6, SIZE_MAX);
  const size_t second = word_near(v, w, 0.15 * n, 5, common);
  const size_t rare = word_near(v, w, 2.0, 7, SIZE_MAX);
  q.common = v.word(common), q.common_docs = w.df(common);
  q.second = v.word(second), q.second_docs = w.df(second);
  q.rare = v.word(rare), q.rare_docs = w.df(rare);
  q.phrase = v.word(phrase_a) + " " + v.word(phrase_b), q.phrase_docs = w.phrase_docs();
  q.miss = transposed_miss(v, q.common);
  return q;
}

}  // namespace

Result<DocumentSummary> write_documents(const DocumentOptions& options, const std::string& root) {
  auto words = read_words(options.words_path);
  if (!words) return fail(words.error());
  Rng rng(options.seed);
  const Vocabulary vocab(std::move(*words), rng);
  // Two mid-frequency content words, planted next to each other in a few documents.
  const size_t phrase_a = Vocabulary::kHead + 250, phrase_b = Vocabulary::kHead + 900;
  Writer writer(vocab, rng, phrase_a, phrase_b);
  DocumentSummary summary;
  try {
    // The root itself must exist, as make_dir creates one level at a time. A failure from here on
    // leaves the files written so far in place.
    const auto folders = make_folders(root, options.documents, vocab, rng);
    for (size_t i = 0; i < options.documents; ++i) {
      const Kind& kind = pick_kind(rng);
      Prose prose = writer.document(i);
      const std::string& folder = folders[rng.below(folders.size())];
      // The document's number makes the path unique even when two titles are equal.
      std::string path = folder + "/" + prose.title + " " + std::to_string(i) + "." + std::string(kind.ext);
      kind.write(path, prose);
      summary.text_bytes += prose.bytes;
      ++summary.per_kind[std::string(kind.label)];
    }
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  summary.documents = options.documents;
  summary.file_bytes = bytes_on_disk(root);
  // Has to come after the loop, since the counts are complete only once the last document is
  // written.
  summary.queries = pick_queries(vocab, writer, options.documents, phrase_a, phrase_b);
  return summary;
}

std::string summary_json(const DocumentSummary& s) {
  const auto& q = s.queries;
  // nlohmann::json sorts the keys of an object by name, so the output does not follow the order
  // given here.
  nlohmann::json j = {{"documents", s.documents},
                      {"text_bytes", s.text_bytes},
                      {"file_bytes", s.file_bytes},
                      {"per_kind", s.per_kind},
                      {"queries",
                       {{"common", q.common},
                        {"common_docs", q.common_docs},
                        {"second", q.second},
                        {"second_docs", q.second_docs},
                        {"rare", q.rare},
                        {"rare_docs", q.rare_docs},
                        {"phrase", q.phrase},
                        {"phrase_docs", q.phrase_docs},
                        {"miss", q.miss}}}};
  return j.dump(2);
}

}  // namespace ferrow::bench
