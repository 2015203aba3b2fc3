/*
 * Answers from names alone, by exact and case-sensitive comparison, whether an entry is worth
 * extracting; the larger table is sorted at compile time and searched by halves, the short lists
 * one by one.
 */
#include "extract/filetypes.h"

#include <algorithm>
#include <array>

namespace ferrow::extract {
namespace {

// Takes the array by value and sorts that copy during compilation, so the list can be written in
// any order and still suit binary_search.
template <size_t N>
constexpr std::array<std::string_view, N> sorted(std::array<std::string_view, N> a) {
  std::sort(a.begin(), a.end());
  return a;
}

// 90 text extensions, then 22 document extensions.
constexpr auto kExtractable = sorted(std::array<std::string_view, 112>{
    "txt", "text", "md", "markdown", "mdown", "rst", "org", "adoc", "tex", "log", "csv", "tsv",
    "json", "yaml", "yml", "toml", "ini", "cfg", "conf", "plist", "strings", "srt", "vtt", "ics",
    "vcf", "eml", "rtf", "rs", "swift", "c", "h", "cc", "cpp", "cxx", "hpp", "hh", "m", "mm", "py",
    "js", "mjs", "cjs", "ts", "tsx", "jsx", "go", "java", "kt", "kts", "rb", "php", "cs", "fs", "sh",
    "bash", "zsh", "fish", "pl", "pm", "lua", "sql", "r", "scala", "dart", "ex", "exs", "erl", "hs",
    "ml", "clj", "vue", "svelte", "css", "scss", "less", "gradle", "cmake", "make", "mk",
    "dockerfile", "proto", "graphql", "zig", "nim", "jl", "v", "asm", "s", "bat", "ps1",
    "htm", "xml", "svg", "xsl", "rss", "odt", "ods", "odp", "key", "pdf", "html", "opml", "atom",
    "docx", "docm", "xlsx", "xlsm", "pptx", "pptm", "xhtml", "pages", "numbers",
});

// Comparing neighbours finds every duplicate only because the array is sorted; two missing entries
// would also fail here, as equal empty strings.
static_assert(std::adjacent_find(kExtractable.begin(), kExtractable.end()) == kExtractable.end(),
              "extractable extensions are unique");

constexpr std::array<std::string_view, 8> kTextWithoutExtension = {
    "Makefile", "Rakefile", "Procfile", "Dockerfile", "README", "LICENSE", "Gemfile", "CHANGELOG",
};

}  // namespace

// An empty extension gives false, as does "PDF", since only "pdf" is listed.
bool is_extractable(std::string_view ext) {
  return std::binary_search(kExtractable.begin(), kExtractable.end(), ext);
}

bool maybe_text_without_extension(std::string_view name) {
  return std::find(kTextWithoutExtension.begin(), kTextWithoutExtension.end(), name) !=
         kTextWithoutExtension.end();
}

// extract lets a directory through only for these three, which must also stay in kExtractable.
bool is_iwork(std::string_view ext) { return ext == "key" || ext == "numbers" || ext == "pages"; }

}  // namespace ferrow::extract
