// The in-memory list of installed applications, searched on every keystroke.
//
// Applications are bundle folders (*.app, with Contents/Info.plist) and, on
// this platform, desktop entries (*.desktop). A Catalog is built whole by
// discover and never changed after; the engine swaps in a new one on each
// refresh. Nothing here touches the index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rank.h"

namespace ferrow::apps {

// Property lists and desktop entries above this size count as unreadable.
inline constexpr size_t kMaxInfoFileBytes = 1 << 20;
// Bundles are found at most this many folder levels below a folder's own.
inline constexpr uint32_t kWalkDepth = 2;
inline constexpr std::string_view kFinderPath = "/System/Library/CoreServices/Finder.app";

struct App {
  std::string name;                      // the bundle's file name without its extension; an entry's Name
  std::string path;                      // as found, links not resolved; valid UTF-8
  std::vector<std::string> names;        // alternative names: never blank, repeated, or equal to name
  std::optional<std::string> bundle_id;  // as stored (may be empty); an entry's desktop file ID

  bool operator==(const App&) const = default;
};

// A search result. Points into the Catalog searched: valid while it is held.
struct AppHit {
  const App* app = nullptr;
  rank::MatchKind kind = rank::MatchKind::Exact;
};

struct Discovery;

struct Catalog {
  std::vector<App> apps;  // in discovery order

  // Walks every folder (default_folders() when none is given; "~" expanded)
  // and reads each application found. The first application with a given
  // identifier wins. Never fails: whatever cannot be read is passed over.
  // Reads names in the language of messages_locale().
  static Discovery discover(const std::vector<std::string>& folders);

  // The applications whose name or an alternative name matches the query
  // text, best first; at most `limit` of them (0: no limit). The query's
  // filters do not apply to applications.
  std::vector<AppHit> search(std::string_view text, size_t limit) const;
};

struct Discovery {
  Catalog catalog;
  double ms = 0;  // time discover took, unrounded
};

// The bundle folders, then this platform's desktop-entry folders:
// $XDG_DATA_HOME/applications (~/.local/share/applications when unset) and
// applications/ in each folder of $XDG_DATA_DIRS (/usr/local/share and
// /usr/share when unset). Relative paths in those variables are ignored.
std::vector<std::string> default_folders();

}  // namespace ferrow::apps
