/*
 * Turns mountinfo text into entries and compares two lists of them. parse_mountinfo() cuts the
 * text into lines, and parse_line() checks, splits and unescapes each one. The text carries no
 * unique id, so that field stays 0 here; a caller that can learn it has to fill it in before
 * diff_mounts(), which counts it as part of a mount's identity.
 */
#include "app/platform/mount_table.h"

#include <charconv>
#include <optional>
#include <unordered_set>

namespace ferrow::app {

namespace {

std::vector<std::string_view> split_spaces(std::string_view line) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (;;) {
    const size_t space = line.find(' ', start);
    // For the last field space is npos, and the oversized length is clipped by substr to the end
    // of the line.
    out.push_back(line.substr(start, space - start));
    if (space == std::string_view::npos) return out;
    start = space + 1;
  }
}

bool to_int(std::string_view text, int& value) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must fill the whole field: "12x" and an empty field are both refused.
  return ec == std::errc() && end == text.data() + text.size();
}

std::optional<MountEntry> parse_line(std::string_view line) {
  const auto f = split_spaces(line);
  // id parent major:minor root mount-point options [optional...] - type source [super-options]
  if (f.size() < 9) return std::nullopt;
  MountEntry e;
  if (!to_int(f[0], e.id) || !to_int(f[1], e.parent) || f[2].find(':') == std::string_view::npos) {
    return std::nullopt;
  }
  // The number of optional fields varies, so the separator is searched for from index 6, the first
  // place it can stand. With one optional field it is at 7, the type at 8 and the source at 9.
  size_t dash = 6;
  while (dash < f.size() && f[dash] != "-") ++dash;
  if (dash + 2 >= f.size() || f[dash + 1].empty() || f[4].empty() || f[4].front() != '/') return std::nullopt;
  e.device = f[2];
  // Unescaping comes after the split; a decoded space would otherwise cut a path in two.
  e.root = unescape_mount_field(f[3]);
  e.mountPoint = unescape_mount_field(f[4]);
  e.fsType = unescape_mount_field(f[dash + 1]);
  e.source = unescape_mount_field(f[dash + 2]);
  return e;
}

}  // namespace

std::string unescape_mount_field(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string_view code = field.substr(i + 1, 3);
      const char c = code == "040" ? ' ' : code == "011" ? '\t' : code == "012" ? '\n' : code == "134" ? '\\' : 0;
      if (c) {
        out += c;
        // Together with the loop's own step this passes the backslash and its three digits.
        // Decoded text is not scanned again, so \134040 becomes \040 and not a space.
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

std::vector<MountEntry> parse_mountinfo(std::string_view text) {
  std::vector<MountEntry> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    if (auto e = parse_line(text.substr(start, end - start))) out.push_back(std::move(*e));
    start = end + 1;
  }
  return out;
}

// Compares keys, not whole entries, so a mount whose source alone differs is no change. If id 40
// is reused at /media/a while the unique id goes from 7 to 9, the keys "40 7 /media/a" and "40 9
// /media/a" differ, giving one removal and one addition.
MountChange diff_mounts(const std::vector<MountEntry>& before, const std::vector<MountEntry>& after) {
  // A mount moved elsewhere (mount --move) keeps its id: the place tells.
  auto key = [](const MountEntry& e) { return std::to_string(e.id) + ' ' + std::to_string(e.unique) + ' ' + e.mountPoint; };
  std::unordered_set<std::string> old_keys, new_keys;
  for (const auto& e : before) old_keys.insert(key(e));
  for (const auto& e : after) new_keys.insert(key(e));
  MountChange change;
  for (const auto& e : after) {
    if (!old_keys.contains(key(e))) change.added.push_back(e);
  }
  for (const auto& e : before) {
    if (!new_keys.contains(key(e))) change.removed.push_back(e);
  }
  return change;
}

}  // namespace ferrow::app
