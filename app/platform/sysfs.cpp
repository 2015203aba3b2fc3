/*
 * Reads short attribute files and lists directories, turning a failed open, parse or listing into
 * an empty or partial result.
 */
#include "app/platform/sysfs.h"

#include <algorithm>
#include <charconv>
#include <fstream>

namespace ferrow::app::sysfs {

std::optional<std::string> read(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  // An empty file gives none, while a blank first line gives an empty string.
  if (!in || !std::getline(in, line)) return std::nullopt;
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.pop_back();
  return line;
}

std::optional<int64_t> read_int(const std::filesystem::path& file) {
  auto text = read(file);
  if (!text) return std::nullopt;
  int64_t value = 0;
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  // The whole text must be consumed: "12 kB" stops after 12 and gives none, as do an empty line
  // and a value beyond int64_t.
  if (ec != std::errc() || end != text->data() + text->size()) return std::nullopt;
  return value;
}

std::vector<std::filesystem::path> entries(const std::filesystem::path& dir, std::string_view prefix) {
  std::vector<std::filesystem::path> out;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().starts_with(prefix)) out.push_back(it->path());
  }
  // Sorted as text, so cpu10 comes before cpu2.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace ferrow::app::sysfs
