/*
 * Turns the indexing configuration from JSON into a Config, writes it back, and compiles it into
 * Rules that decide which names and paths the index leaves out. Both JSON shapes, object and
 * array, go through one field reader driven by the position of a field's name in a shared table.
 * The Rules constructor does the costly work once: it expands "~", trims, sorts and lower-cases,
 * and notes which roots reopen which excluded paths. The name and path tests then need only set
 * lookups and prefix comparisons. They rely on the path helpers at the end, so both sides of a
 * comparison must have the same spelling.
 */
#include "exclude.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>

#include <nlohmann/json.hpp>

#include "util/json.h"
#include "util/unicode.h"

namespace ferrow::exclude {

using nlohmann::json;

namespace {

// The position in this table is the field's index in read_field and its place in the array form,
// so reordering the names without the switch would store values in the wrong fields.
constexpr const char* kFieldNames[] = {
    "roots",          "exclude_paths",          "exclude_names",      "exclude_extensions",
    "include_hidden", "use_default_exclusions", "cpu_target_percent", "max_content_file_bytes",
};
constexpr size_t kFieldCount = std::size(kFieldNames);

// One element of the wrong type fails the whole list, so a partly read list never reaches the
// Config. A lone string or null is refused too, not taken as a list of one or none.
Result<std::vector<std::string>> read_list(const json& v, const char* field) {
  if (!v.is_array()) {
    return fail(std::string("invalid type for ") + field + ": expected an array of strings, found " +
                v.type_name());
  }
  std::vector<std::string> out;
  out.reserve(v.size());
  for (const json& e : v) {
    if (!e.is_string()) {
      return fail(std::string("invalid type in ") + field + ": expected a string, found " + e.type_name());
    }
    out.push_back(e.get<std::string>());
  }
  return out;
}

Result<bool> read_bool(const json& v, const char* field) {
  if (!v.is_boolean()) {
    return fail(std::string("invalid type for ") + field + ": expected a boolean, found " + v.type_name());
  }
  return v.get<bool>();
}

// Only a non-negative integer written without fraction or exponent is
// accepted; the JSON reader keeps such numbers as unsigned.
Result<uint64_t> read_unsigned(const json& v, const char* field, uint64_t max) {
  // -5 is kept as a signed number and 5.0 as a floating-point one, so both are refused, and the
  // message shows the number as written out by dump(). An integer too large for 64 bits is parsed
  // as floating point and fails here as well.
  if (!v.is_number_unsigned()) {
    return fail(std::string("invalid value for ") + field + ": expected a non-negative integer, found " +
                (v.is_number() ? v.dump() : std::string(v.type_name())));
  }
  uint64_t n = v.get<uint64_t>();
  if (n > max) {
    return fail(std::string("invalid value for ") + field + ": " + std::to_string(n) + " is above " +
                std::to_string(max));
  }
  return n;
}

// Stores one value into the field at this index, which must be below kFieldCount. The Config
// changes only once the value has passed its checks; fields read earlier stay set, so callers drop
// the whole Config on failure.
Status read_field(Config& c, size_t index, const json& v) {
  const char* name = kFieldNames[index];
  switch (index) {
    case 0: case 1: case 2: case 3: {
      auto list = read_list(v, name);
      if (!list) return fail(list.error());
      std::vector<std::string>* dest[] = {&c.roots, &c.exclude_paths, &c.exclude_names, &c.exclude_extensions};
      *dest[index] = std::move(*list);
      return {};
    }
    case 4: case 5: {
      auto b = read_bool(v, name);
      if (!b) return fail(b.error());
      (index == 4 ? c.include_hidden : c.use_default_exclusions) = *b;
      return {};
    }
    case 6: {
      // The limit makes the narrowing cast below lossless: 4294967295 passes, while 4294967296 is
      // refused instead of wrapping to 0.
      auto n = read_unsigned(v, name, std::numeric_limits<uint32_t>::max());
      if (!n) return fail(n.error());
      c.cpu_target_percent = static_cast<uint32_t>(*n);
      return {};
    }
    default: {
      auto n = read_unsigned(v, name, std::numeric_limits<uint64_t>::max());
      if (!n) return fail(n.error());
      c.max_content_file_bytes = *n;
      return {};
    }
  }
}

bool is_user_id(std::string_view text) {
  // The emptiness test is needed because all_of is true for an empty range; without it a bare
  // ".Trash-" would count as a user's trash.
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// ".Trash-" and a user id.
bool is_drive_trash(std::string_view name) {
  constexpr std::string_view prefix = ".Trash-";
  return name.starts_with(prefix) && is_user_id(name.substr(prefix.size()));
}

// Some component of the path is a user id inside a folder ".Trash": a
// drive's shared trash, which holds one folder per user.
bool in_shared_drive_trash(std::string_view path) {
  constexpr std::string_view shared = "/.Trash/";
  for (size_t at = path.find(shared); at != std::string_view::npos; at = path.find(shared, at + 1)) {
    const size_t begin = at + shared.size();
    // For "/mnt/d/.Trash/1000/a" the match is at 6, so begin is 14, end is 18 and the tested
    // component is "1000". When no "/" follows, find gives npos and min turns that into the end of
    // the path.
    const size_t end = std::min(path.find('/', begin), path.size());
    if (is_user_id(path.substr(begin, end - begin))) return true;
  }
  return false;
}

}  // namespace

Result<Config> config_from_json(const json& value) {
  Config c;
  if (value.is_object()) {
    // Walking the table rather than the object ignores unknown keys and reports the first bad
    // field in declaration order. A key present with null is not missing: it reaches the type
    // check and fails.
    for (size_t i = 0; i < kFieldCount; ++i) {
      auto it = value.find(kFieldNames[i]);
      if (it == value.end()) continue;
      if (auto s = read_field(c, i, *it); !s) return fail(s.error());
    }
    return c;
  }
  if (value.is_array()) {
    // Must come before the loop, since a ninth element would index past the end of kFieldNames. A
    // shorter array is fine: the fields it doesn't reach keep their defaults.
    if (value.size() > kFieldCount) {
      return fail("invalid length " + std::to_string(value.size()) + ": a configuration array holds at most 8 fields");
    }
    for (size_t i = 0; i < value.size(); ++i) {
      if (auto s = read_field(c, i, value[i]); !s) return fail(s.error());
    }
    return c;
  }
  return fail(std::string("invalid type: expected a configuration object or array, found ") + value.type_name());
}

Result<Config> config_from_text(std::string_view text) {
  // nlohmann's parser skips a leading UTF-8 byte-order mark without an error, so it has to be
  // refused before parsing.
  if (text.starts_with("\xEF\xBB\xBF")) return fail("a byte-order mark is not allowed before the configuration");
  std::string duplicate;
  StringSet seen;
  // Keys at depth 1 are exactly the keys of a top-level object.
  auto on_event = [&](int depth, json::parse_event_t event, json& parsed) {
    if (depth == 1 && event == json::parse_event_t::key && parsed.is_string()) {
      const auto& key = parsed.get_ref<const std::string&>();
      bool is_field = std::find_if(std::begin(kFieldNames), std::end(kFieldNames),
                                   [&](const char* f) { return key == f; }) != std::end(kFieldNames);
      if (is_field && !seen.insert(key).second && duplicate.empty()) duplicate = key;
    }
    return true;
  };
  auto parsed = parse_json(text, on_event);
  if (!parsed) return fail(parsed.error());
  if (!duplicate.empty()) return fail("duplicate field `" + duplicate + "`");
  json& value = *parsed;
  return config_from_json(value);
}

json config_to_json(const Config& c) {
  // An initializer list made only of pairs that begin with a string becomes a JSON object, not an
  // array.
  return json{
      {"roots", c.roots},
      {"exclude_paths", c.exclude_paths},
      {"exclude_names", c.exclude_names},
      {"exclude_extensions", c.exclude_extensions},
      {"include_hidden", c.include_hidden},
      {"use_default_exclusions", c.use_default_exclusions},
      {"cpu_target_percent", c.cpu_target_percent},
      {"max_content_file_bytes", c.max_content_file_bytes},
  };
}

std::string config_to_text(const Config& c) {
  // ordered_json keeps insertion order, so the order of these assignments is the order of the
  // stored text. dump() throws on a string that is not valid UTF-8, so the Config's strings must
  // be valid.
  nlohmann::ordered_json stored;
  stored["roots"] = c.roots;
  stored["exclude_paths"] = c.exclude_paths;
  stored["exclude_names"] = c.exclude_names;
  stored["exclude_extensions"] = c.exclude_extensions;
  stored["include_hidden"] = c.include_hidden;
  stored["use_default_exclusions"] = c.use_default_exclusions;
  stored["cpu_target_percent"] = c.cpu_target_percent;
  stored["max_content_file_bytes"] = c.max_content_file_bytes;
  return stored.dump();
}

// The list is built on the first call and lives until the program ends, so the reference stays
// good. Its "~" entry is left unexpanded here; the Rules constructor resolves it.
const std::vector<std::string>& default_excluded_paths() {
  // The system's own trees, which hold no documents of the user's and some
  // of which never end (/proc, /sys), and the home folder's trash.
  static const std::vector<std::string> paths = {
      "/dev", "/proc", "/sys",   "/run", "/usr",  "/bin",
      "/sbin", "/lib", "/lib64", "/boot", "/snap", "~/.local/share/Trash",
  };
  return paths;
}

// Compared byte for byte and only with directories: a file called "Pods" is kept. Names beginning
// with "." matter here mainly when include_hidden is on, as the hidden test drops them otherwise.
const std::vector<std::string>& default_excluded_names() {
  static const std::vector<std::string> names = {
      ".git",           ".hg",           ".svn",        "node_modules",     "DerivedData",
      ".build",         "Pods",          ".gradle",     "__pycache__",      ".pytest_cache",
      ".mypy_cache",    ".tox",          ".venv",       ".next",            ".nuxt",
      ".cargo",         ".rustup",       ".npm",        ".yarn",            ".pnpm-store",
      ".cache",         ".terraform",    ".Spotlight-V100", ".fseventsd",   ".DocumentRevisions-V100",
      ".TemporaryItems", ".Trashes",     "$RECYCLE.BIN", "System Volume Information",
  };
  return names;
}

const std::vector<std::string>& package_extensions() {
  static const std::vector<std::string> exts = {
      "app",          "framework",   "bundle",    "plugin",       "kext",        "appex",  "xpc",
      "photoslibrary", "musiclibrary", "tvlibrary", "imovielibrary", "fcpbundle",  "xcarchive",
      "xcodeproj",    "xcworkspace", "playground", "lproj",       "nib",         "dSYM",   "pkg",
      "mpkg",         "sparsebundle", "photolibrary", "theme",    "rtfd",        "pages",  "numbers",
      "key",          "band",        "logicx",    "aplibrary",    "qlgenerator", "mdimporter",
      "prefPane",     "saver",       "wdgt",      "docarchive",   "scptd",
  };
  return exts;
}

// Paths are resolved against the environment once, here; a later change of HOME does not reach
// existing Rules.
Rules::Rules(const Config& config, std::vector<std::string> index_files)
    : include_hidden(config.include_hidden), index_files(std::move(index_files)) {
  std::vector<std::string> paths;
  for (const auto& p : config.exclude_paths) paths.push_back(expand(p));
  exclude_names.insert(config.exclude_names.begin(), config.exclude_names.end());
  if (config.use_default_exclusions) {
    for (const auto& p : default_excluded_paths()) paths.push_back(expand(p));
    // The same trash where the user's data folder is moved elsewhere.
    paths.push_back(data_home() + "/Trash");
    exclude_names.insert(default_excluded_names().begin(), default_excluded_names().end());
    drive_trash = true;
  }
  for (auto& p : paths) p = trim_trailing_slashes(p);
  // Roots are trimmed like excluded paths, so that a root written with a
  // trailing "/" still lies under the folder it should lift.
  for (const auto& r : config.roots) roots.push_back(trim_trailing_slashes(expand(r)));
  // Trimming has already made "/usr/" and "/usr" equal, and sorting puts equal entries side by
  // side, which std::unique needs to drop repeats.
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  exclude_paths = std::move(paths);
  for (const auto& e : config.exclude_extensions) {
    // ".JPG" and "JPG" both become "jpg", the form extension() returns. An entry made only of dots
    // becomes "", which matches nothing, because extension() never returns an empty text.
    size_t start = e.find_first_not_of('.');
    exclude_extensions.insert(unicode::ascii_lower(start == std::string::npos ? "" : e.substr(start)));
  }
  for (const auto& e : package_extensions()) packages.insert(unicode::ascii_lower(e));
  // lifters_ runs parallel to exclude_paths and holds positions in roots, so it must be filled
  // after both lists are final. Reordering either one later would pair paths with the wrong roots.
  lifters_.resize(exclude_paths.size());
  for (size_t i = 0; i < exclude_paths.size(); ++i) {
    const auto& ex = exclude_paths[i];
    for (size_t r = 0; r < roots.size(); ++r) {
      // A root equal to the excluded path does not lift it, so excluding a root itself wins. Only
      // a root strictly inside counts, such as "/usr/share/doc" within "/usr".
      if (roots[r] != ex && is_under(roots[r], ex)) lifters_[i].push_back(r);
    }
  }
}

bool Rules::is_package(std::string_view name) const {
  auto ext = extension(name);
  return ext && packages.contains(*ext);
}

bool Rules::is_cache_dir(const std::string& dir_path, const platform::FileSystem& fs) const {
  std::string tag = dir_path;
  // Avoids a doubled slash when the folder is "/".
  if (tag.empty() || tag.back() != '/') tag += '/';
  tag += kCacheDirTag;
  auto st = fs.stat(tag);
  return st && st->type == platform::FileType::kRegular;
}

bool Rules::is_cache_dir(const platform::OpenDir& parent, const std::string& name,
                         const platform::FileSystem& fs) const {
  auto st = fs.stat_in(parent, name + "/" + std::string(kCacheDirTag));
  return st && st->type == platform::FileType::kRegular;
}

// The hidden test comes first and covers files and directories alike. After it, directories are
// judged by whole name and other entries by extension, so a folder called "old.bak" is not dropped
// by an excluded "bak".
bool Rules::name_excluded(std::string_view name, bool is_dir) const {
  if (!include_hidden && !name.empty() && name.front() == '.') return true;
  if (is_dir) return exclude_names.contains(name) || (drive_trash && is_drive_trash(name));
  if (exclude_extensions.empty()) return false;
  auto ext = extension(name);
  return ext && exclude_extensions.contains(*ext);
}

bool Rules::path_excluded(std::string_view path) const {
  // This test and the trash test stand before the loop because no root may lift them.
  if (std::find(index_files.begin(), index_files.end(), path) != index_files.end()) return true;
  if (drive_trash && in_shared_drive_trash(path)) return true;
  for (size_t i = 0; i < exclude_paths.size(); ++i) {
    // With "/usr" excluded and "/usr/share/doc" a root, "/usr/share/doc/a" is lifted but
    // "/usr/lib" is not. A lifted path goes on to the next entry, since a deeper excluded path
    // such as "/usr/share/doc/old" may still shut it out.
    if (!is_under(path, exclude_paths[i])) continue;
    bool lifted = std::any_of(lifters_[i].begin(), lifters_[i].end(),
                              [&](size_t r) { return is_under(path, roots[r]); });
    if (!lifted) return true;
  }
  return false;
}

bool Rules::is_index_file(uint64_t dev, uint64_t ino) const {
  // Both numbers must match, because an inode number is unique only within its device.
  return std::find(index_inodes.begin(), index_inodes.end(), Inode{dev, ino}) != index_inodes.end();
}

std::string home() {
  const char* h = std::getenv("HOME");
  if (h == nullptr) return "/";
  std::string_view v(h);
  if (!unicode::is_valid_utf8(v)) return "/";
  return normalize_path(v);
}

std::string data_home() {
  const char* d = std::getenv("XDG_DATA_HOME");
  // An empty or relative value fails the test for a leading "/" and falls back to the default
  // under the home folder.
  if (d != nullptr && d[0] == '/' && unicode::is_valid_utf8(d)) return normalize_path(d);
  return expand("~/.local/share");
}

std::string normalize_path(std::string_view path) {
  std::string_view lead;
  if (path == "~" || path.starts_with("~/")) {
    lead = "~";
    path.remove_prefix(1);
  } else if (!path.starts_with('/')) {
    return std::string(path);
  }
  // The parts are views into the caller's text and are copied only when joined. For "/a//b/../c/"
  // the empty parts are skipped, ".." removes "b", and the result is "/a/c". For "/" no part is
  // left, and the empty result becomes "/" again.
  std::vector<std::string_view> parts;
  for (size_t at = 0; at < path.size();) {
    const size_t end = std::min(path.find('/', at), path.size());
    const std::string_view part = path.substr(at, end - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = end + 1;
  }
  std::string out(lead);
  for (const auto& part : parts) out.append("/").append(part);
  return out.empty() ? "/" : out;
}

std::string expand(std::string_view path) {
  if (path == "~") return home();
  if (path.starts_with("~/")) {
    // Trailing slashes are stripped before one is added, so a home of "/" turns "~/docs" into
    // "/docs", not "//docs".
    std::string h = home();
    while (!h.empty() && h.back() == '/') h.pop_back();
    h += '/';
    h.append(path.substr(2));
    return h;
  }
  return std::string(path);
}

std::string trim_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return std::string(path);
}

bool is_under(std::string_view path, std::string_view root) {
  // Needs its own case: for "/etc" the character after the root "/" is "e", so the boundary test
  // below would fail.
  if (root == "/") return true;
  if (!path.starts_with(root)) return false;
  // The boundary test keeps "/usrlocal" from counting as under "/usr": the character at position 4
  // is "l", not "/". The root must therefore come without a trailing slash.
  return path.size() == root.size() || path[root.size()] == '/';
}

std::optional<std::string> extension(std::string_view name) {
  size_t dot = name.rfind('.');
  // "a.tar.GZ" gives "gz", while ".bashrc" and "name." give none.
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return std::nullopt;
  return unicode::ascii_lower(name.substr(dot + 1));
}

}  // namespace ferrow::exclude
