#include "app/platform/icon_provider.h"

#include <QBuffer>
#include <QDir>
#include <QStandardPaths>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPixmap>

#include "app/platform/desktop_entry_file.h"
#include "app/platform/regular_file.h"

// Resources of a static library are registered by hand, outside any namespace.
static void init_platform_icons() { Q_INIT_RESOURCE(platform_icons); }

namespace ferrow::app {
namespace {

constexpr int kIconAllocationLimitMiB = 64;

QIcon theme_icon(const QString& name) {
  if (name.isEmpty()) return {};
  return QIcon::fromTheme(name);
}

QIcon icon_of_type(const QMimeType& type) {
  QIcon icon = theme_icon(type.iconName());
  if (icon.isNull()) icon = theme_icon(type.genericIconName());
  if (icon.isNull()) icon = ThemeIconProvider::fallbackIcon();
  return icon;
}

// An icon file a desktop entry names by its absolute path: only a regular
// file of at most 1 MiB is read, and decoded under an allocation limit.
QIcon icon_from_file(const std::string& path) {
  const auto bytes = read_small_regular_file(path, ThemeIconProvider::kMaxIconFileBytes);
  if (!bytes) return {};
  QByteArray data = QByteArray::fromStdString(*bytes);
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAllocationLimit(kIconAllocationLimitMiB);
  const QImage image = reader.read();
  if (image.isNull()) return {};
  return QIcon(QPixmap::fromImage(image));
}

// A theme name as desktop entries sometimes give it, with a file extension.
QString theme_name(std::string name) {
  for (const char* ext : {".png", ".svg", ".xpm"}) {
    if (name.ends_with(ext)) name.resize(name.size() - 4);
  }
  return QString::fromStdString(name);
}

}  // namespace

ThemeIconProvider::ThemeIconProvider() {
  init_platform_icons();
  const QString named = QIcon::themeName();
  if (named.isEmpty() || named == "hicolor") {
    // Without a desktop's platform theme Qt knows neither a theme nor where
    // themes live: the freedesktop.org folders, as a desktop would give them.
    QStringList paths = QIcon::themeSearchPaths();
    const QStringList xdg = QStringList{QDir::homePath() + "/.icons"} +
                            QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, "icons",
                                                      QStandardPaths::LocateDirectory);
    for (const QString& dir : xdg) {
      if (!paths.contains(dir)) paths << dir;
    }
    QIcon::setThemeSearchPaths(paths);
    QIcon::setThemeName("Adwaita");
    QIcon::setFallbackThemeName("hicolor");
  }
}

QIcon ThemeIconProvider::fallbackIcon() {
  init_platform_icons();
  return QIcon(":/ferrow/icons/file.svg");
}

QIcon ThemeIconProvider::applicationIcon(const std::string& path) {
  if (path.ends_with(".desktop")) {
    if (const auto icon = desktop_entry_icon(path)) {
      QIcon found = icon->starts_with('/') ? icon_from_file(*icon) : theme_icon(theme_name(*icon));
      if (!found.isNull()) return found;
    }
  }
  QIcon generic = theme_icon("application-x-executable");
  return generic.isNull() ? fallbackIcon() : generic;
}

QIcon ThemeIconProvider::folderIcon() { return icon_of_type(QMimeDatabase().mimeTypeForName("inode/directory")); }

QIcon ThemeIconProvider::extensionIcon(const std::string& extension) {
  QMimeDatabase db;
  if (!extension.empty()) {
    // By name only: nothing is read from the disk.
    for (const QMimeType& type : db.mimeTypesForFileName("x." + QString::fromStdString(extension))) {
      if (!type.name().startsWith("inode/")) return icon_of_type(type);
    }
  }
  return icon_of_type(db.mimeTypeForName("application/octet-stream"));
}

}  // namespace ferrow::app
