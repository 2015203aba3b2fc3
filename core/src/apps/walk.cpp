/*
 * Lists the applications below a folder, descending a limited number of levels. Both public
 * functions go through walk_from into the recursive walk, which appends to one shared result.
 * Listings are sorted, so the order of finds does not depend on the file system; discovery relies
 * on that order when the first application with an identifier wins.
 */
#include "apps/walk.h"

#include <algorithm>

#include "util/unicode.h"

namespace ferrow::apps {
namespace {

struct Walk {
  const platform::FileSystem& fs;
  bool entries;  // also collect desktop entries
  std::vector<FoundApp>& found;
};

std::string join(const std::string& folder, const std::string& name) {
  return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

// Listing opens the folder without following a final link; a trailing "/"
// makes the system resolve it, so a link to a folder is listed as the folder.
std::vector<std::string> list(const platform::FileSystem& fs, const std::string& folder, bool is_link) {
  auto names = fs.list_dir(is_link && !folder.ends_with('/') ? folder + "/" : folder);
  if (!names) return {};
  std::sort(names->begin(), names->end());  // std::string compares bytes as unsigned
  return std::move(*names);
}

void walk(const Walk& w, const std::string& folder, bool is_link, uint32_t depth, const std::string& id_prefix) {
  for (const std::string& raw : list(w.fs, folder, is_link)) {
    std::string name = unicode::lossy_utf8(raw);
    if (name.starts_with('.')) continue;
    // Built from the raw name, as the converted one may not name a real file.
    std::string path = join(folder, raw);
    auto status = w.fs.lstat(path);
    if (!status) continue;
    bool link = status->type == platform::FileType::kSymlink;
    if (link) {
      status = w.fs.stat(path);
      if (!status) continue;
    }
    if (status->type == platform::FileType::kDirectory) {
      // A bundle is collected even when depth is 0, and is never entered.
      if (unicode::ascii_lower(name).ends_with(".app")) {
        w.found.push_back({std::move(path), {}});
      } else if (depth > 0) {
        // The ID carries the folders passed through: sub/foo.desktop becomes "sub-foo.desktop".
        // The falling depth also ends loops made by links: starting at 2, folders two levels down
        // are the last to be listed.
        walk(w, path, link, depth - 1, id_prefix + name + "-");
      }
    } else if (w.entries && status->type == platform::FileType::kRegular && name.ends_with(".desktop")) {
      w.found.push_back({std::move(path), id_prefix + name});
    }
  }
}

void walk_from(const Walk& w, const std::string& folder, uint32_t depth) {
  // When lstat fails the folder is treated as no link, and a failed listing then yields nothing.
  auto status = w.fs.lstat(folder);
  walk(w, folder, status && status->type == platform::FileType::kSymlink, depth, "");
}

}  // namespace

void walk_for_apps(const std::string& folder, uint32_t depth, std::vector<std::string>& found,
                   const platform::FileSystem& fs) {
  std::vector<FoundApp> apps;
  walk_from({fs, false, apps}, folder, depth);
  for (FoundApp& app : apps) found.push_back(std::move(app.path));
}

void walk_for_apps_and_entries(const std::string& folder, uint32_t depth, std::vector<FoundApp>& found,
                               const platform::FileSystem& fs) {
  walk_from({fs, true, found}, folder, depth);
}

}  // namespace ferrow::apps
