// Which folders are indexed and which entries in them are left out.
//
// Config is the indexing configuration as the app sends it and as the engine
// stores it; Rules is the same compiled for the per-entry tests of walks and
// change batches. Also the small path functions the whole core shares.
//
// Paths are absolute byte strings compared byte for byte. Everything here is
// a pure function of its arguments, the environment (HOME, XDG_DATA_HOME)
// and, for is_cache_dir, the file system; any thread may call it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/fs.h"
#include "util/result.h"

namespace ferrow::exclude {

// Fields in declaration order; the order of the array form of the JSON too.
struct Config {
  // The home folder: applications are found by the catalogue, not by a root.
  std::vector<std::string> roots{"~"};
  std::vector<std::string> exclude_paths;
  std::vector<std::string> exclude_names;
  std::vector<std::string> exclude_extensions;
  bool include_hidden = false;
  bool use_default_exclusions = true;
  uint32_t cpu_target_percent = 10;
  uint64_t max_content_file_bytes = 52428800;

  bool operator==(const Config&) const = default;
};

// Reads a Config from a parsed JSON value: an object (unknown keys ignored,
// missing keys default) or an array of at most eight fields in declaration
// order. Any other value, or a field of the wrong type or out of range, fails
// with a description of the offending value.
Result<Config> config_from_json(const nlohmann::json& value);

// Reads a Config from JSON text holding exactly one value (JSON white space
// around it allowed). Unlike config_from_json this also refuses a byte-order
// mark and a field name given twice in the object.
Result<Config> config_from_text(std::string_view text);

// The eight keys as a JSON object (its keys iterate in byte order).
nlohmann::json config_to_json(const Config& config);

// The stored form: compact JSON text with the eight keys in declaration order.
std::string config_to_text(const Config& config);

// Transparent hashing so the sets below are probed with string_view.
struct StringHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
using StringSet = std::unordered_set<std::string, StringHash, std::equal_to<>>;

// The default exclusions added when use_default_exclusions is set: paths,
// directory names, the trash of the user's data folder wherever
// XDG_DATA_HOME puts it, and the trash folders that the desktop keeps at the
// top of each mounted drive: ".Trash-" and the owner's user id, or a user id
// inside a shared ".Trash". Drives are mounted anywhere, so those go by
// their names wherever they are.
const std::vector<std::string>& default_excluded_paths();
const std::vector<std::string>& default_excluded_names();
// The package extensions as written (mixed case for dSYM and prefPane).
const std::vector<std::string>& package_extensions();

inline constexpr std::string_view kCacheDirTag = "CACHEDIR.TAG";

// Compiled exclusion rules. Built only from a Config; never changed after.
struct Rules {
  std::vector<std::string> roots;          // expanded, trailing "/" trimmed, in configured order
  std::vector<std::string> exclude_paths;  // expanded, trimmed, sorted by bytes, unique
  StringSet exclude_names;
  StringSet exclude_extensions;  // without leading dots, ASCII-lower-cased
  StringSet packages;            // ASCII-lower-cased package extensions
  bool include_hidden = false;
  bool drive_trash = false;  // ".Trash-<uid>" and ".Trash/<uid>" folders are excluded
  // The index's own files, excluded whatever the roots say: the engine's
  // database and its companions, by every path that names them, and by
  // device and inode for a path that reaches them otherwise (a bind mount of
  // their folder). The engine fills in the inodes as the files are now.
  std::vector<std::string> index_files;
  struct Inode {
    uint64_t dev = 0;
    uint64_t ino = 0;
    bool operator==(const Inode&) const = default;
  };
  std::vector<Inode> index_inodes;

  Rules() = default;
  explicit Rules(const Config& config, std::vector<std::string> index_files = {});

  // The name has an extension and it is a package extension.
  bool is_package(std::string_view name) const;
  // dir_path/CACHEDIR.TAG names a regular file, links followed; any error is "no".
  bool is_cache_dir(const std::string& dir_path,
                    const platform::FileSystem& fs = platform::real_fs()) const;
  // The same for the entry called name of an open folder, asked relative to it.
  bool is_cache_dir(const platform::OpenDir& parent, const std::string& name, const platform::FileSystem& fs) const;
  bool name_excluded(std::string_view name, bool is_dir) const;
  // One of the index's own files, inside a drive's trash, or under an
  // excluded path and under no root that lies inside that path.
  bool path_excluded(std::string_view path) const;
  // The entry with this device and inode is one of the index's own files.
  bool is_index_file(uint64_t dev, uint64_t ino) const;

 private:
  // For each excluded path, the indexes of the roots that lift it.
  std::vector<std::vector<size_t>> lifters_;
};

// HOME normalised (normalize_path), or "/" when it is unset or not valid
// UTF-8; an empty HOME is "".
std::string home();
// XDG_DATA_HOME normalised when it is set, absolute and valid UTF-8; else
// the home folder's .local/share.
std::string data_home();
// The path without doubled or trailing "/" and without "." and ".."
// components (".." above "/" stays at "/"), worked out on the text alone.
// A path beginning with "~/" keeps its "~"; any other path that does not
// begin with "/" is returned as it is.
std::string normalize_path(std::string_view path);
// "~" and "~/..." become paths in the home folder; anything else is unchanged.
std::string expand(std::string_view path);
// Removes trailing "/" while the path is longer than one character.
std::string trim_trailing_slashes(std::string_view path);
// path equals root, or continues it with "/"; every path is under "/".
bool is_under(std::string_view path, std::string_view root);
// The ASCII-lower-cased text after the last "."; none when the name has no
// ".", or the last "." is its first or last character.
std::optional<std::string> extension(std::string_view name);

}  // namespace ferrow::exclude
