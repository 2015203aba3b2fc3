/*
 * Reduces a result to a string key and keeps one rendered pixmap under it, so rows of the same
 * kind share an icon. On a miss, icon() has fetch() pick the provider call by the key's prefix and
 * render() bring the result to row size.
 */
#include "app/launcher/icon_cache.h"

#include "util/unicode.h"

namespace ferrow::app {

IconCache::IconCache(IconProvider& provider, qreal device_pixel_ratio)
    : provider_(provider), device_pixel_ratio_(device_pixel_ratio) {}

std::string IconCache::extensionOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = path.rfind('.');
  // A dot in a folder name does not count: in /a.b/c the name starts at 5 and the dot is at 2.
  if (dot == std::string::npos || dot < name_start) return {};
  return path.substr(dot + 1);
}

std::string IconCache::keyFor(const ResultItem& item) {
  if (item.column == ColumnID::apps || item.path.ends_with(".app") || item.path.ends_with(".desktop")) {
    return "path:" + item.path;
  }
  if (item.isDir) return "dir";
  return "ext:" + unicode::to_lower(unicode::lossy_utf8(extensionOf(item.path)));
}

QIcon IconCache::fetch(const ResultItem& item, const std::string& key) {
  if (key.starts_with("path:")) return provider_.applicationIcon(item.path);
  if (key == "dir") return provider_.folderIcon();
  // Drops the four characters of "ext:", so the prefix here and in keyFor() must change together.
  return provider_.extensionIcon(key.substr(4));
}

// The icon at row size: a theme's nearest size is scaled to fit exactly.
QPixmap IconCache::render(const QIcon& icon) const {
  const QSize logical(kRowIconPx, kRowIconPx);
  QPixmap pixmap = icon.pixmap(logical, device_pixel_ratio_);
  if (pixmap.isNull()) return pixmap;
  const QSize device = logical * device_pixel_ratio_;
  // At ratio 2 the 28 px row size needs 56 device pixels a side; an icon that is not square keeps
  // its shape.
  if (pixmap.size() != device) {
    pixmap = pixmap.scaled(device, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    pixmap.setDevicePixelRatio(device_pixel_ratio_);
  }
  return pixmap;
}

int64_t IconCache::bytes() const {
  int64_t total = 0;
  // A 56 by 56 pixmap of depth 32 counts 12544 bytes.
  for (const auto& [key, pixmap] : cache_) total += int64_t{pixmap.width()} * pixmap.height() * pixmap.depth() / 8;
  return total;
}

QPixmap IconCache::icon(const ResultItem& item) {
  const std::string key = keyFor(item);
  if (auto it = cache_.find(key); it != cache_.end()) return it->second;
  // A null pixmap is kept too, so a missing icon is not fetched again.
  return cache_.emplace(key, render(fetch(item, key))).first->second;
}

}  // namespace ferrow::app
