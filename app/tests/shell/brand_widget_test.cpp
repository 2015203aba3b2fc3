/*
 * Checks the colours, texts and clicks of the branded widgets: the header, the error line and the
 * card. Colours are tested under a fixed light and a fixed dark palette, by asking for the colour
 * itself or by grabbing a widget as an image and probing its pixels. The header's flat areas are
 * compared exactly; the gradient and the card get a small tolerance. Grabbed images are also kept
 * as artefacts.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QTest>

#include <cmath>
#include <functional>
#include <vector>

#include "app/shell/app_icon.h"
#include "app/shell/brand.h"
#include "app/shell/brand_header.h"
#include "app/shell/error_line.h"
#include "app/shell/icon_view.h"
#include "app/shell/parlo_card.h"
#include "app/shell/parlo_promo.h"
#include "app/tests/shell/artefacts.h"
#include "app/tests/support/marking_translator.h"

namespace ferrow::app {
namespace {

QPalette paletteOf(QColor window, QColor text) {
  QPalette palette;
  // Without a colour group, setColor sets the role for active, inactive and disabled alike, so the
  // result does not depend on which window has the focus.
  palette.setColor(QPalette::Window, window);
  palette.setColor(QPalette::WindowText, text);
  return palette;
}

const QPalette kLight = paletteOf(QColor(0xF6F6F6), QColor(0x1A1A1A));
const QPalette kDark = paletteOf(QColor(0x242424), QColor(0xEEEEEE));

QColor textColor(const QWidget& label) { return label.palette().color(QPalette::WindowText); }

// Whether some pixel of `area` in `image` passes `test` (text is
// antialiased, so only its fully covered pixels have the exact colour).
bool anyPixel(const QImage& image, const QRect& area, const std::function<bool(QColor)>& test) {
  // The bounds are inclusive because QRect's bottom() is top() + height() - 1, and right()
  // likewise. The area is in image pixels; callers pass widget geometry, which matches at a device
  // pixel ratio of 1.
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if (test(image.pixelColor(x, y))) return true;
    }
  }
  return false;
}

bool near(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 && std::abs(a.blue() - b.blue()) <= 8;
}

TEST(BrandTest, AccentByAppearance) {
  struct Case {
    const char* what;
    QPalette palette;
    QColor accent;
  };
  // The dark accent belongs to a window darker than its text, as 0x242424 under 0xEEEEEE. When
  // neither is darker, the light accent is used.
  const Case cases[] = {
      {"light", kLight, QColor(0x066C73)},
      {"dark", kDark, QColor(0x6FD9D2)},
      {"unknown: window and text equally light", paletteOf(QColor(0x808080), QColor(0x808080)), QColor(0x066C73)},
      {"dark, coloured", paletteOf(QColor(0x10203A), QColor(0xFFD080)), QColor(0x6FD9D2)},
  };
  for (const auto& c : cases) EXPECT_EQ(Brand::accent.resolve(c.palette), c.accent) << c.what;
}

TEST(BrandTest, GradientRunsFromTheLeadingTopCorner) {
  for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    QImage image(100, 60, QImage::Format_ARGB32);
    // The temporary painter ends with this statement, so the painting is finished before the
    // pixels are read.
    QPainter(&image).fillRect(image.rect(), Brand::gradient(direction));
    const bool ltr = direction == Qt::LeftToRight;
    // Mirrored for right to left: the gradient then runs from (99, 0) to (0, 59) instead of from
    // (0, 0) to (99, 59).
    EXPECT_TRUE(near(image.pixelColor(ltr ? 0 : 99, 0), Brand::hi())) << direction;
    EXPECT_TRUE(near(image.pixelColor(ltr ? 99 : 0, 59), Brand::lo())) << direction;
  }
}

TEST(BrandTest, ViewsFollowThePalette) {
  // A switch of the desktop between light and dark arrives as a new
  // application palette, handed to the widgets by posted events.
  auto setAppPalette = [](const QPalette& palette) {
    QApplication::setPalette(palette);
    QCoreApplication::processEvents();
  };
  const QPalette original = QApplication::palette();
  setAppPalette(kLight);
  ErrorLine line(QStringLiteral("disk full"));
  line.resize(line.sizeHint());
  const auto* text = line.findChild<QLabel*>(QStringLiteral("text"));
  EXPECT_EQ(textColor(*text), QColor(0xB3261E));
  testing::keepArtefact(line.grab().toImage(), QStringLiteral("error_line_light"));

  setAppPalette(kDark);
  // The label is the one made under the light palette, so its colour has to change in place.
  EXPECT_EQ(textColor(*text), QColor(0xFF8A80));
  testing::keepArtefact(line.grab().toImage(), QStringLiteral("error_line_dark"));
  // The application palette is shared by the whole process; left dark, it would reach the tests
  // that run later.
  setAppPalette(original);
}

TEST(BrandTest, HeaderWithoutSubtitleAndItsRule) {
  struct Case {
    const char* what;
    QPalette palette;
    QColor surface, rule;
  };
  const Case cases[] = {
      {"light", kLight, QColor(0xEAF1F1), QColor(0xCFDCDC)},
      {"dark", kDark, QColor(0x1B2424), QColor(0x2C3A3A)},
  };
  for (const auto& c : cases) {
    BrandHeader header(QStringLiteral("Settings"));
    header.setPalette(c.palette);
    header.resize(480, header.sizeHint().height());
    header.show();
    const auto labels = header.findChildren<QLabel*>();
    // With no subtitle given, the title is the one label: no empty second label may exist, as it
    // could take up space in the layout.
    ASSERT_EQ(labels.size(), 1) << c.what;
    EXPECT_EQ(labels.front()->text(), QStringLiteral("Settings"));

    const QImage image = header.grab().toImage();
    testing::keepArtefact(image, QStringLiteral("brand_header_%1").arg(QLatin1String(c.what)));
    const int bottom = image.height() - 1;
    // The rule fills the bottom row from edge to edge. ASSERT stops at the first wrong pixel
    // instead of reporting up to 480 of them.
    for (int x = 0; x < image.width(); ++x) ASSERT_EQ(image.pixelColor(x, bottom), c.rule) << c.what << " x " << x;
    // One row higher the surface colour is back, so the rule is a single pixel high.
    EXPECT_EQ(image.pixelColor(image.width() - 2, bottom - 1), c.surface) << c.what;
    EXPECT_EQ(image.pixelColor(1, 1), c.surface) << c.what;

    // The application's icon, in its own teal, within its frame.
    const QRect icon = header.findChild<IconView*>()->geometry();
    EXPECT_EQ(icon.size(), QSize(44, 44));
    EXPECT_TRUE(anyPixel(image, icon, [](QColor p) { return p.rgb() == appIconColor().rgb(); })) << c.what;
  }
}

TEST(BrandTest, HeaderLooksUpItsTextsButAnErrorLineShowsItsOwn) {
  testing::MarkingTranslator translator;
  BrandHeader header(QStringLiteral("Settings…"), QStringLiteral("General"));
  const auto* title = header.findChild<QLabel*>(QStringLiteral("title"));
  const auto* subtitle = header.findChild<QLabel*>(QStringLiteral("subtitle"));
  ASSERT_TRUE(title && subtitle);
  // The translator's marks show that a text went through the lookup.
  EXPECT_EQ(title->text(), QStringLiteral("«Settings…»"));
  EXPECT_EQ(subtitle->text(), QStringLiteral("«General»"));

  // A key of the translations, and markup: both shown exactly as given.
  for (const QString& text : {QStringLiteral("Settings…"), QStringLiteral("<b>x</b> &amp; y")}) {
    ErrorLine line(text);
    const auto* label = line.findChild<QLabel*>(QStringLiteral("text"));
    EXPECT_EQ(line.text(), text);
    EXPECT_EQ(label->text(), text);
    // With Qt's automatic format the label would take "<b>x</b>" for markup and show a bold x
    // without the tags.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(line.accessibleName(), text);
  }
}

TEST(BrandTest, AClickAnywhereOnTheCardOpensThePageOnce) {
  enum class Spot { kCorner, kTitle, kPill };
  for (const Spot spot : {Spot::kCorner, Spot::kTitle, Spot::kPill}) {
    std::vector<QUrl> opened;
    ParloCard card([&](const QUrl& url) { opened.push_back(url); });
    card.setPalette(kLight);
    card.resize(420, card.heightForWidth(420));
    card.show();
    // windowHandle() is null until the native window exists, so the card must be shown before the
    // click below.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));

    QPoint at;
    switch (spot) {
      case Spot::kCorner: at = QPoint(card.width() - 4, card.height() - 4); break;
      // geometry() is in the parent's coordinates, so this point is right as long as the labels
      // are direct children of the card.
      case Spot::kTitle: at = card.findChild<QLabel*>(QStringLiteral("title"))->geometry().center(); break;
      case Spot::kPill: at = card.findChild<QLabel*>(QStringLiteral("pill"))->geometry().center(); break;
    }
    // Through the window, so the click lands wherever a real one would.
    QTest::mouseClick(card.windowHandle(), Qt::LeftButton, {}, at);
    // Exactly one address: if a label and the card both acted on the same click, there would be
    // two.
    EXPECT_EQ(opened, std::vector<QUrl>{ParloPromo::url()}) << int(spot);
  }
}

TEST(BrandTest, CardColours) {
  ParloCard card([](const QUrl&) {});
  card.setPalette(kLight);
  card.resize(420, card.heightForWidth(420));
  card.show();
  const QImage image = card.grab().toImage();
  testing::keepArtefact(image, QStringLiteral("parlo_card"));

  const QRect title = card.findChild<QLabel*>(QStringLiteral("title"))->geometry();
  const QRect pill = card.findChild<QLabel*>(QStringLiteral("pill"))->geometry();
  EXPECT_TRUE(anyPixel(image, title, [](QColor p) { return near(p, QColor(0x8A1430)); }));
  EXPECT_TRUE(anyPixel(image, pill, [](QColor p) { return near(p, Qt::white); }));
  // Two pixels below the pill's top edge lies above its white text, so this probe meets the fill.
  EXPECT_TRUE(near(image.pixelColor(pill.center().x(), pill.top() + 2), QColor(0x8A1430)));  // the capsule
  EXPECT_TRUE(near(image.pixelColor(card.width() / 2, card.height() - 4), QColor(0xF8ECEF)));
}

}  // namespace
}  // namespace ferrow::app
