// What the item-info popover shows for a result: its name, then "Size" (never
// for a folder), "Modified", "Bundle ID" (also when empty) and "Path". The
// answer's size and date win over the file's own, which are read by lstat
// when the popover opens. Values are shown verbatim, as plain text.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/launcher/search_types.h"

namespace ferrow::app {

// The file's own facts, as lstat gives them (a link is not followed).
struct FileFacts {
  int64_t size = 0;
  int64_t mtime = 0;  // seconds since 1970
};
// None when the path cannot be read (moved, deleted, not permitted).
std::optional<FileFacts> readFileFacts(const std::string& path);

struct InfoEntry {
  QString label;  // localised
  QString value;

  bool operator==(const InfoEntry&) const = default;
};

struct ItemInfo {
  QString name;
  std::vector<InfoEntry> entries;
};

ItemInfo itemInfo(const ResultItem& item, const std::optional<FileFacts>& facts);

// A byte count in SI units with one decimal, in the user's locale.
QString sizeText(int64_t bytes);
// The medium date with the short time, in `icu_locale` and `zone` (an Olson
// id); null for the user's own.
QString dateText(double secs_since_epoch, const char* icu_locale = nullptr, const char* zone = nullptr);

}  // namespace ferrow::app
