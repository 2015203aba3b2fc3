#include "apps/desktop_entry.h"

#include <cstdlib>
#include <unordered_map>

#include "rank.h"

namespace ferrow::apps {
namespace {

// Keys of the [Desktop Entry] group and their raw values; views into the text.
using Group = std::unordered_map<std::string_view, std::string_view>;

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

Group desktop_entry_group(std::string_view text) {
  Group group;
  bool inside = false;
  for (size_t pos = 0; pos <= text.size();) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string_view::npos) eol = text.size();
    std::string_view line = text.substr(pos, eol - pos);
    pos = eol + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      if (inside) break;  // the group ended
      inside = line == "[Desktop Entry]";
      continue;
    }
    size_t eq = line.find('=');
    if (!inside || eq == std::string_view::npos) continue;
    // Spaces around "=" are not part of the key or the value; the first of
    // a repeated key counts.
    group.try_emplace(trim_blanks(line.substr(0, eq)), trim_blanks(line.substr(eq + 1)));
  }
  return group;
}

// The escapes of string values: \s \n \t \r and \\.
std::string unescape(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\\' || i + 1 == raw.size()) {
      out.push_back(raw[i]);
      continue;
    }
    switch (raw[++i]) {
      case 's': out.push_back(' '); break;
      case 'n': out.push_back('\n'); break;
      case 't': out.push_back('\t'); break;
      case 'r': out.push_back('\r'); break;
      case '\\': out.push_back('\\'); break;
      default:
        out.push_back('\\');
        out.push_back(raw[i]);
        break;
    }
  }
  return out;
}

std::optional<std::string> value(const Group& group, std::string_view key) {
  auto it = group.find(key);
  if (it == group.end()) return std::nullopt;
  return unescape(it->second);
}

// key[ll_CC], key[ll], then key: the first that holds more than white space.
std::optional<std::string> localized(const Group& group, std::string_view key, std::string_view locale) {
  locale = locale.substr(0, locale.find_first_of(".@"));
  std::string_view lang = locale.substr(0, locale.find('_'));
  std::vector<std::string> keys;
  if (lang.size() < locale.size()) keys.push_back(std::string(key) + "[" + std::string(locale) + "]");
  if (!lang.empty()) keys.push_back(std::string(key) + "[" + std::string(lang) + "]");
  keys.emplace_back(key);
  for (const std::string& k : keys) {
    auto v = value(group, k);
    if (v && !rank::normalize(*v).empty()) return v;  // not only white space
  }
  return std::nullopt;
}

// The file name of the program an Exec line starts: its first argument,
// quoted or not, after its last "/".
std::string exec_program(std::string_view exec) {
  size_t i = exec.find_first_not_of(" \t");
  if (i == std::string_view::npos) return {};
  std::string arg;
  if (exec[i] == '"') {
    for (++i; i < exec.size() && exec[i] != '"'; ++i) {
      if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
      arg.push_back(exec[i]);
    }
  } else {
    for (; i < exec.size() && exec[i] != ' ' && exec[i] != '\t'; ++i) arg.push_back(exec[i]);
  }
  size_t slash = arg.rfind('/');
  return slash == std::string::npos ? arg : arg.substr(slash + 1);
}

}  // namespace

std::optional<DesktopEntry> parse_desktop_entry(std::string_view text, std::string_view locale) {
  Group group = desktop_entry_group(text);
  if (value(group, "Type") != "Application") return std::nullopt;
  auto name = localized(group, "Name", locale);
  if (!name) return std::nullopt;
  DesktopEntry entry;
  entry.name = std::move(*name);
  if (auto plain = value(group, "Name")) entry.other_names.push_back(std::move(*plain));
  if (auto generic = localized(group, "GenericName", locale)) {
    entry.other_names.push_back(std::move(*generic));
  }
  if (auto exec = value(group, "Exec")) {
    if (std::string program = exec_program(*exec); !program.empty()) entry.other_names.push_back(program);
  }
  entry.hidden = value(group, "NoDisplay") == "true" || value(group, "Hidden") == "true";
  return entry;
}

std::string messages_locale() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    if (v != nullptr && *v != '\0') return v;
  }
  return {};
}

}  // namespace ferrow::apps
