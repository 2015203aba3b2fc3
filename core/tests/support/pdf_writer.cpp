/*
 * Assembles a PDF as one string: the object bodies are built first, then numbered and appended
 * while their byte offsets are noted, and the cross-reference table is written from those offsets.
 * An object's number is its place in the vector plus one, so changing the order of the pushes
 * means changing the references.
 */
#include "support/pdf_writer.h"

#include <cstdio>

namespace ferrow::testing {
namespace {

std::string escape(const std::string& line) {
  std::string out;
  for (char c : line) {
    // Parentheses delimit a PDF string and the backslash escapes, so "a(b" becomes "a\(b".
    if (c == '(' || c == ')' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

std::string content_stream(const std::vector<std::string>& lines) {
  // Text starts 72 points from the left and 760 up, and T* moves down by the 13 set here. Long
  // lines are not wrapped.
  std::string s = "BT /F1 11 Tf 13 TL 72 760 Td\n";
  for (const auto& line : lines) s += "(" + escape(line) + ") Tj T*\n";
  s += "ET\n";
  return s;
}

}  // namespace

std::string make_pdf(const std::vector<std::vector<std::string>>& pages) {
  // Objects: 1 catalog, 2 page tree, 3 font, then a page and its contents per page.
  std::vector<std::string> objects;
  std::string kids;
  // Two pages give "4 0 R 6 0 R "; objects 5 and 7 are their contents.
  for (size_t i = 0; i < pages.size(); ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  for (size_t i = 0; i < pages.size(); ++i) {
    const size_t page = 4 + 2 * i;
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                      "/Contents " + std::to_string(page + 1) + " 0 R >>");
    const std::string stream = content_stream(pages[i]);
    objects.push_back("<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "endstream");
  }
  std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  // One more than the objects, for entry 0, the head of the free list.
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t off : offsets) {
    // Each entry must be exactly 20 bytes, and snprintf adds a null.
    char entry[21];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", off);
    pdf += entry;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

}  // namespace ferrow::testing
