// The indexing part of the settings, frozen: taken on the main thread
// (AppSettings::snapshot) and handed to the indexer, which may use it on any
// thread. It decides whether a change needs a new configuration (equality)
// or a new full scan (rules), and builds the configuration the engine takes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ferrow::app {

struct SettingsSnapshot {
  std::vector<std::string> roots;
  std::vector<std::string> excludedPaths;
  std::vector<std::string> excludedExtensions;  // parsed (parseExtensions)
  bool includeHidden = false;
  bool indexExternal = false;
  bool indexNetwork = false;
  int64_t cpuTarget = 10;  // percent, rounded (roundPercent); not clamped
  bool powerAdapterOnly = true;
  bool idleOnly = false;

  // All nine fields, lists element by element.
  bool operator==(const SettingsSnapshot&) const = default;

  // What decides whether the indexed files change: the roots, "|", the
  // excluded paths, "|", the parsed extensions, then "|true" or "|false" for
  // hidden files. The other five fields are not part of it.
  std::vector<std::string> rules() const;

  // The configuration JSON for the engine, compact, with exactly the keys
  // roots (the given ones, not the snapshot's), exclude_paths,
  // exclude_extensions, include_hidden, use_default_exclusions (true) and
  // cpu_target_percent (cpuTarget clamped to 1..100, as the engine would).
  // Each text is first made UTF-8 as the engine reads its arguments (U+FFFD
  // per ill-formed sequence), so one odd path cannot cost the others.
  std::string configJSON(const std::vector<std::string>& roots) const;

  // The excluded-extensions text as the user typed it: split at commas,
  // spaces and semicolons, each piece stripped of full stops and spaces at
  // both ends and lower-cased (full Unicode), empty pieces dropped;
  // duplicates and order kept.
  static std::vector<std::string> parseExtensions(std::string_view text);

  // Half away from zero (10.5 gives 11, -10.5 gives -11). A value that is
  // not finite counts as the default 10; one beyond 64 bits saturates.
  static int64_t roundPercent(double percent);
};

}  // namespace ferrow::app
