// Icons of result rows, fetched once per kind and kept for the life of the
// process: one per application path, one for all folders, one per file-name
// extension (case folded). Entries are never evicted or replaced. Main thread
// only; the map is not locked.
#pragma once

#include <QPixmap>

#include <cstdint>
#include <string>
#include <unordered_map>

#include "app/launcher/search_types.h"
#include "app/platform/icon_provider.h"

namespace ferrow::app {

class IconCache {
 public:
  // Icons are kept rendered at row size for `device_pixel_ratio`.
  IconCache(IconProvider& provider, qreal device_pixel_ratio);

  // The item's icon; on a miss fetched from the provider and kept. Never null
  // unless the provider gave a null icon.
  QPixmap icon(const ResultItem& item);

  // "path:" + path for applications (the apps column, or a path ending in
  // ".app" or ".desktop"), "dir" for folders, else "ext:" + the lower-cased
  // extension.
  static std::string keyFor(const ResultItem& item);
  // The part after the last dot of the path's last component ("gz" for
  // "a.tar.gz", "bashrc" for ".bashrc"); empty when there is none.
  static std::string extensionOf(const std::string& path);

  static constexpr int kRowIconPx = 28;

  // What the cache holds: its entries, and their pixels' bytes.
  size_t entries() const { return cache_.size(); }
  int64_t bytes() const;

 private:
  QIcon fetch(const ResultItem& item, const std::string& key);
  QPixmap render(const QIcon& icon) const;

  IconProvider& provider_;
  qreal device_pixel_ratio_;
  std::unordered_map<std::string, QPixmap> cache_;
};

}  // namespace ferrow::app
