// The theme icon provider on the offscreen platform, with the installed
// themes and with none at all.
#include "app/platform/icon_provider.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QImage>
#include <QPixmap>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace ferrow::app {
namespace {

namespace fs = std::filesystem;

class ThemeIconProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_paths_ = QIcon::themeSearchPaths();
    QIcon::setThemeName("");
    dir_ = fs::path(std::getenv("HOME")) / "icons";
    fs::create_directories(dir_);
  }
  void TearDown() override {
    QIcon::setThemeSearchPaths(saved_paths_);
    QIcon::setThemeName("");
  }

  std::string entry(const std::string& name, const std::string& icon_line) {
    const fs::path path = dir_ / (name + ".desktop");
    std::ofstream(path) << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=/bin/true\n" << icon_line;
    return path.string();
  }

  QStringList saved_paths_;
  fs::path dir_;
};

// The colour at the middle of the icon drawn at 32 px.
QColor middle(const QIcon& icon) { return icon.pixmap(32, 32).toImage().pixelColor(16, 16); }

TEST_F(ThemeIconProviderTest, WithoutANamedThemeUsesAdwaitaThenHicolor) {
  ThemeIconProvider provider;
  EXPECT_EQ(QIcon::themeName(), "Adwaita");
  EXPECT_EQ(QIcon::fallbackThemeName(), "hicolor");
  EXPECT_EQ(provider.folderIcon().name(), "inode-directory");
  // Types the theme has no icon of take their generic icon.
  for (const char* ext : {"pdf", "PDF-unknown-zz", "", "txt", "tar"}) {
    const QIcon icon = provider.extensionIcon(ext);
    EXPECT_FALSE(icon.isNull()) << ext;
    EXPECT_FALSE(icon.name().isEmpty()) << ext;
  }
  EXPECT_EQ(provider.extensionIcon("").name(), "application-x-generic");
}

TEST_F(ThemeIconProviderTest, WithNoThemeAtAllEveryIconIsTheBundledOne) {
  ThemeIconProvider provider;
  QIcon::setThemeSearchPaths({QString::fromStdString(dir_.string())});
  QIcon::setFallbackSearchPaths({});
  QIcon::setThemeName("ferrow-no-theme");
  QIcon::setFallbackThemeName("ferrow-no-theme-either");
  const QIcon icons[] = {provider.folderIcon(), provider.extensionIcon("pdf"), provider.extensionIcon(""),
                         provider.applicationIcon(entry("themed", "Icon=folder\n"))};
  for (const QIcon& icon : icons) {
    EXPECT_FALSE(icon.isNull());
    EXPECT_FALSE(icon.pixmap(28, 28).isNull());
    EXPECT_TRUE(icon.name().isEmpty());  // not from a theme
  }
}

TEST_F(ThemeIconProviderTest, ApplicationIconsComeFromTheEntryIconKey) {
  ThemeIconProvider provider;
  QImage red(32, 32, QImage::Format_ARGB32);
  red.fill(Qt::red);
  const fs::path png = dir_ / "red.png";
  ASSERT_TRUE(red.save(QString::fromStdString(png.string())));
  const fs::path big = dir_ / "big.png";
  fs::copy_file(png, big);
  fs::resize_file(big, (1 << 20) + 1);  // a valid image, but too large to be read
  const fs::path fifo = dir_ / "fifo.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  EXPECT_EQ(provider.applicationIcon(entry("themed", "Icon=folder\n")).name(), "folder");
  EXPECT_EQ(provider.applicationIcon(entry("suffixed", "Icon=folder.png\n")).name(), "folder");
  EXPECT_EQ(middle(provider.applicationIcon(entry("file", "Icon=" + png.string() + "\n"))), QColor(Qt::red));

  // Each of these falls back to the generic application icon, and a FIFO is
  // never opened (opening it for reading would wait for a writer).
  for (const std::string& line : {"Icon=" + fifo.string() + "\n", "Icon=" + big.string() + "\n",
                                  std::string("Icon=ferrow-no-such-icon\n"), std::string()}) {
    EXPECT_EQ(provider.applicationIcon(entry("fallback", line)).name(), "application-x-executable") << line;
  }
  EXPECT_EQ(provider.applicationIcon((dir_ / "missing.desktop").string()).name(), "application-x-executable");
  EXPECT_EQ(provider.applicationIcon("/opt/Tool.app").name(), "application-x-executable");
}

}  // namespace
}  // namespace ferrow::app
