// The preview: what it makes of each kind of file, and the controller's
// window, with loading and delivery on manual executors.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/launcher/preview_loader.h"
#include "app/launcher/quick_look_controller.h"
#include "app/tests/support/manual_executor.h"
#include "support/pdf_writer.h"

namespace ferrow::app {
namespace {

namespace fs = std::filesystem;
using Kind = PreviewContent::Kind;

class PreviewTest : public ::testing::Test {
 protected:
  // HOME must be set, since a path built from a null pointer is undefined. The folder is emptied
  // first because leftovers matter: a fifo from an earlier test would make mkfifo fail.
  void SetUp() override {
    dir_ = fs::path(std::getenv("HOME")) / "preview";
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }

  // The stream is a temporary, so the file is flushed and closed before the path is returned and
  // can be loaded at once.
  std::string write(const std::string& name, const std::string& bytes) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  std::string writePng(const std::string& name, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    const std::string path = (dir_ / name).string();
    EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
    return path;
  }

  fs::path dir_;
};

// A PNG whose header claims 60000 x 60000 pixels: a 1 x 1 image with the
// size in its header changed and the header's checksum made right again.
std::string huge_png_bytes() {
  QImage tiny(1, 1, QImage::Format_RGB32);
  QByteArray png;
  {
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    tiny.save(&buffer, "PNG");
  }
  // Writes the highest byte first, as PNG stores numbers: 60000 is 0xEA60, so the four bytes
  // become 00 00 EA 60.
  auto put32 = [&](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) png[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
  };
  // The signature takes 8 bytes, the chunk length 4 and the chunk type 4, so the IHDR data begins
  // at byte 16.
  put32(16, 60000);  // IHDR width
  put32(20, 60000);  // IHDR height
  // CRC-32 over the chunk type and data (bytes 12 to 28).
  uint32_t crc = 0xFFFFFFFF;
  for (int i = 12; i < 29; ++i) {
    crc ^= static_cast<unsigned char>(png[i]);
    // The mask is all ones when the lowest bit is set and zero otherwise, which applies the
    // polynomial without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  // The 13 data bytes of IHDR end at byte 28, so the checksum goes at 29, inverted as CRC-32
  // requires. With a stale one, a decoder could reject the file as corrupt before its size played
  // a part.
  put32(29, ~crc);
  return png.toStdString();
}

TEST_F(PreviewTest, WhatEachKindOfFileShows) {
  const std::string ten_mib = [] {
    std::string s(10 << 20, 'x');
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>('a' + i % 26);
    return s;
  }();
  // The limit falls inside "é": the text ends before it.
  const std::string split = std::string(kMaxPreviewTextBytes - 1, 'a') + "\xC3\xA9" + "tail";
  // A renderer that dies of SIGSEGV. It needs the execute permission set next, or the case would
  // cover a failed start instead of a crash.
  const std::string crashing = write("crash.sh", "#!/bin/sh\nkill -SEGV $$\n");
  fs::permissions(crashing, fs::perms::owner_all);
  // Opening a fifo for reading normally blocks until a writer comes, and none does here, so a
  // loader that simply opened it would hang the test.
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  fs::create_directories(dir_ / "folder");

  struct Case {
    std::string path;
    Kind kind;
    std::string renderer = {};
  };
  // The entries are evaluated in order, so doc.pdf already exists when the second PDF case names
  // it. That case differs from the first only in its renderer and must fall back to the facts.
  const Case cases[] = {
      {writePng("picture.png", 20, 10), Kind::kImage},
      {write("huge.png", huge_png_bytes()), Kind::kFacts},
      {write("big.txt", ten_mib), Kind::kText},
      {write("split.txt", split), Kind::kText},
      {write("broken.txt", "ok\xFF" "ok"), Kind::kText},
      {write("doc.pdf", ferrow::testing::make_pdf({{"Hello page one"}, {"page two"}})), Kind::kImage},
      {(dir_ / "doc.pdf").string(), Kind::kFacts, crashing},
      {(dir_ / "fifo").string(), Kind::kFacts},
      {(dir_ / "folder").string(), Kind::kFacts},
      {(dir_ / "missing.txt").string(), Kind::kFacts},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    PreviewOptions options;
    options.pdfRenderer = c.renderer;
    const PreviewContent got = load_preview(c.path, options);
    EXPECT_EQ(got.kind, c.kind);
    EXPECT_EQ(got.facts.name.toStdString(), fs::path(c.path).filename().string());
    EXPECT_FALSE(got.facts.kind.isEmpty());
  }

  EXPECT_EQ(load_preview(dir_ / "picture.png", {}).image.size(), QSize(20, 10));
  EXPECT_EQ(load_preview(dir_ / "big.txt", {}).text.toStdString(), ten_mib.substr(0, kMaxPreviewTextBytes));
  EXPECT_EQ(load_preview(dir_ / "split.txt", {}).text.toStdString(), std::string(kMaxPreviewTextBytes - 1, 'a'));
  EXPECT_EQ(load_preview(dir_ / "broken.txt", {}).text.toStdString(), "ok\uFFFDok");
  const QImage page = load_preview(dir_ / "doc.pdf", {}).image;
  // The page is scaled until its longer edge has exactly the limit, whichever edge that is.
  EXPECT_EQ(std::max(page.width(), page.height()), PreviewOptions{}.pdfMaxEdgePx);
  EXPECT_EQ(page.pixelColor(0, 0), QColor(Qt::white));  // the paper

  const PreviewFacts missing = load_preview(dir_ / "missing.txt", {}).facts;
  // Unset, not zero: a missing file has neither value, while a folder has a time but no size.
  EXPECT_FALSE(missing.sizeBytes || missing.mtimeSecs);
  const PreviewFacts folder = load_preview(dir_ / "folder", {}).facts;
  EXPECT_FALSE(folder.sizeBytes);
  EXPECT_TRUE(folder.mtimeSecs);
  // The size is that of the file on disk and owes nothing to the 60000 x 60000 pixels the header
  // claims.
  EXPECT_EQ(load_preview(dir_ / "huge.png", {}).facts.sizeBytes, static_cast<int64_t>(fs::file_size(dir_ / "huge.png")));
}

class QuickLookControllerTest : public PreviewTest {
 protected:
  // Separate clocks, so that loading and delivery can be run apart.
  testing::ManualExecutor worker_;
  testing::ManualExecutor main_;
  // Declared after the executors because members are constructed in order and it is given both.
  QuickLookController controller_{worker_, main_};
};

TEST_F(QuickLookControllerTest, HasOneItemOnceAFileWasShownAndShowsTheLatest) {
  EXPECT_EQ(controller_.numberOfPreviewItems(), 0);
  EXPECT_EQ(controller_.window(), nullptr);
  EXPECT_FALSE(controller_.isVisible());

  const std::string text = write("notes.txt", "first file");
  const std::string picture = writePng("picture.png", 4, 4);
  controller_.show(text);
  ASSERT_NE(controller_.window(), nullptr);
  EXPECT_TRUE(controller_.isVisible());
  EXPECT_EQ(controller_.window()->windowTitle(), "notes.txt");
  EXPECT_TRUE(controller_.window()->windowFlags() & Qt::WindowStaysOnTopHint);
  worker_.runUntilIdle();  // loaded, not yet delivered

  controller_.show(picture);
  EXPECT_EQ(controller_.url(), picture);
  EXPECT_EQ(controller_.numberOfPreviewItems(), 1);
  main_.runUntilIdle();  // the first file's result arrives after the second show
  // The text was loaded but belongs to the earlier show, so its delivery is dropped; otherwise
  // this would be kText. The picture has not been loaded yet, which leaves its facts on view.
  EXPECT_EQ(controller_.window()->shownKind(), Kind::kFacts);
  EXPECT_EQ(controller_.window()->windowTitle(), "picture.png");

  worker_.runUntilIdle();
  main_.runUntilIdle();
  EXPECT_EQ(controller_.window()->shownKind(), Kind::kImage);
  EXPECT_EQ(controller_.window()->shownImage().size(), QSize(4, 4));
}

TEST_F(QuickLookControllerTest, EscapeClosesThePreviewAndGivesThePanelTheFocus) {
  QWidget panel;
  panel.show();
  controller_.setPanel(&panel);
  controller_.show(write("notes.txt", "text"));
  worker_.runUntilIdle();
  main_.runUntilIdle();
  EXPECT_EQ(controller_.window()->shownText(), "text");
  // The preview must really hold the focus first, or the panel becoming active below would prove
  // nothing.
  ASSERT_TRUE(QTest::qWaitForWindowActive(controller_.window()));

  QTest::keyClick(controller_.window(), Qt::Key_Escape);
  EXPECT_FALSE(controller_.isVisible());
  EXPECT_TRUE(QTest::qWaitForWindowActive(&panel));
  EXPECT_EQ(controller_.url(), (dir_ / "notes.txt").string());  // never cleared
  EXPECT_EQ(controller_.numberOfPreviewItems(), 1);
}

// A file's name is text, whatever it looks like: what each label of the
// facts view gives a screen reader is what it shows.
TEST_F(QuickLookControllerTest, TheFactsViewShowsNamesAsTheyAre) {
  // Both names look like markup, and the second has an ampersand, which can mark a shortcut in a
  // label. Neither has a slash, so each is a single path component.
  const std::string folder = "<b>boldfolder", file = "<img src=\"x.png\"> & more";
  fs::create_directories(dir_ / folder);
  // The length is passed because the first byte is NUL: without it the string would be empty.
  write(file, std::string("\0\1", 2));  // no preview of its own: the facts stay
  for (const std::string& name : {folder, file}) {
    SCOPED_TRACE(name);
    controller_.show((dir_ / name).string());
    worker_.runUntilIdle();
    main_.runUntilIdle();
    ASSERT_EQ(controller_.window()->shownKind(), Kind::kFacts);
    QStringList shown;
    for (QLabel* label : controller_.window()->findChildren<QLabel*>()) {
      if (!label->text().isEmpty()) shown << QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name);
    }
    EXPECT_TRUE(shown.contains(QString::fromStdString(name))) << shown.join('|').toStdString();
  }
}

}  // namespace
}  // namespace ferrow::app
