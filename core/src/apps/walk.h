// Finding installed applications in a folder tree: bundle folders (*.app)
// and, on this platform, desktop entries (*.desktop files).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/fs.h"

namespace ferrow::apps {

// With links not resolved: the folder's path joined with the entry names.
struct FoundApp {
  std::string path;        // raw bytes, as the file system names it
  std::string desktop_id;  // the desktop file ID of a desktop entry; empty for a bundle
};

// Appends the paths of the bundles under `folder`, descending `depth` more
// levels: entries in byte order, depth first; names beginning with "." and
// everything that is not a folder (or a link to one) are passed over; a
// bundle is never entered. Whatever cannot be listed or read is passed over.
void walk_for_apps(const std::string& folder, uint32_t depth, std::vector<std::string>& found,
                   const platform::FileSystem& fs = platform::real_fs());

// The same walk, also finding desktop entries: regular files, or links to
// them, named *.desktop. An entry's ID is its path below `folder` with "/"
// made "-" (kde/app.desktop is kde-app.desktop).
void walk_for_apps_and_entries(const std::string& folder, uint32_t depth, std::vector<FoundApp>& found,
                               const platform::FileSystem& fs = platform::real_fs());

}  // namespace ferrow::apps
