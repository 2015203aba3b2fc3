// Icons for results, by kind: an application's own, the folder icon, and one
// per file-name extension. Never fails: whatever the theme lacks becomes a
// generic icon, and last a bundled one. Main thread (QIcon), needs a
// QGuiApplication.
#pragma once

#include <QIcon>

#include <string>

namespace ferrow::app {

class IconProvider {
 public:
  virtual ~IconProvider() = default;
  // The application whose desktop entry (or bundle) is at `path`.
  virtual QIcon applicationIcon(const std::string& path) = 0;
  virtual QIcon folderIcon() = 0;
  // Files with this lower-case extension; "" for files without one.
  virtual QIcon extensionIcon(const std::string& extension) = 0;
};

// Icons of the freedesktop.org icon theme. When no theme is named (the
// offscreen platform, a bare X server), Adwaita, falling back to hicolor.
class ThemeIconProvider final : public IconProvider {
 public:
  ThemeIconProvider();

  QIcon applicationIcon(const std::string& path) override;
  QIcon folderIcon() override;
  QIcon extensionIcon(const std::string& extension) override;

  // The bundled icon of last resort.
  static QIcon fallbackIcon();
  // Absolute icon files named by a desktop entry are read up to this size.
  static constexpr uint64_t kMaxIconFileBytes = 1 << 20;
};

}  // namespace ferrow::app
