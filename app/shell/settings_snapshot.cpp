/*
 * Turns the indexing settings into the two forms the indexer needs: a flat list to compare for a
 * rescan and JSON for the engine. The static helpers clean up raw input beforehand, typed
 * extensions and a fractional percentage, so that the stored fields compare equal when they mean
 * the same.
 */
#include "app/shell/settings_snapshot.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "util/unicode.h"

namespace ferrow::app {

namespace {

nlohmann::json utf8Array(const std::vector<std::string>& texts) {
  nlohmann::json array = nlohmann::json::array();
  for (const auto& text : texts) array.push_back(unicode::lossy_utf8(text));
  return array;
}

}  // namespace

std::vector<std::string> SettingsSnapshot::rules() const {
  std::vector<std::string> rules;
  rules.reserve(roots.size() + excludedPaths.size() + excludedExtensions.size() + 3);
  rules.insert(rules.end(), roots.begin(), roots.end());
  // The separator keeps the lists apart. Without it, "/a" as a root and "/a" as an excluded path
  // would give the same rules, and the change would go unnoticed.
  rules.emplace_back("|");
  rules.insert(rules.end(), excludedPaths.begin(), excludedPaths.end());
  rules.emplace_back("|");
  rules.insert(rules.end(), excludedExtensions.begin(), excludedExtensions.end());
  rules.emplace_back(includeHidden ? "|true" : "|false");
  return rules;
}

std::string SettingsSnapshot::configJSON(const std::vector<std::string>& config_roots) const {
  const nlohmann::json config = {
      {"roots", utf8Array(config_roots)},
      {"exclude_paths", utf8Array(excludedPaths)},
      {"exclude_extensions", utf8Array(excludedExtensions)},
      {"include_hidden", includeHidden},
      {"use_default_exclusions", true},
      {"cpu_target_percent", std::clamp<int64_t>(cpuTarget, 1, 100)},
  };
  return config.dump();
}

std::vector<std::string> SettingsSnapshot::parseExtensions(std::string_view text) {
  std::vector<std::string> extensions;
  size_t start = 0;
  // A start equal to the size is still allowed and yields one empty piece, which is dropped; the
  // next start lies past the end and stops the loop.
  while (start <= text.size()) {
    size_t end = text.find_first_of(", ;", start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view piece = text.substr(start, end - start);
    const size_t first = piece.find_first_not_of(". ");
    if (first != std::string_view::npos) {
      // Only the ends are stripped: ".tar.gz; PDF" gives "tar.gz" and "pdf", and the empty piece
      // between the semicolon and the space is dropped.
      piece = piece.substr(first, piece.find_last_not_of(". ") - first + 1);
      extensions.push_back(unicode::to_lower(unicode::lossy_utf8(piece)));
    }
    start = end + 1;
  }
  return extensions;
}

int64_t SettingsSnapshot::roundPercent(double percent) {
  if (!std::isfinite(percent)) return 10;
  const double rounded = std::round(percent);  // half away from zero
  // 2^63 is the first double past the range; -2^63 itself fits.
  if (rounded >= 0x1p63) return std::numeric_limits<int64_t>::max();
  if (rounded < -0x1p63) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(rounded);
}

}  // namespace ferrow::app
