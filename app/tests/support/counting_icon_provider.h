// An icon provider that counts what it is asked, by the key it would be
// cached under. Its icons are small solid squares.
#pragma once

#include <QPixmap>

#include <map>
#include <string>

#include "app/platform/icon_provider.h"

namespace ferrow::app::testing {

class CountingIconProvider final : public IconProvider {
 public:
  QIcon applicationIcon(const std::string& path) override { return count("path:" + path); }
  QIcon folderIcon() override { return count("dir"); }
  QIcon extensionIcon(const std::string& extension) override { return count("ext:" + extension); }

  std::map<std::string, int> fetches;  // by key

 private:
  QIcon count(const std::string& key) {
    ++fetches[key];
    QPixmap square(64, 64);
    square.fill(Qt::red);
    return QIcon(square);
  }
};

}  // namespace ferrow::app::testing
