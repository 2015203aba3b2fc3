#include "app/shell/hot_key_config.h"

#include <gtest/gtest.h>

namespace ferrow::app {
namespace {

TEST(HotKeyConfigTest, DisplayString) {
  struct Case {
    uint32_t keyCode, modifiers;
    const char* expected;
  };
  const Case cases[] = {
      {49, 0x1800, "Ctrl+Alt+Space"},          // the default shortcut
      {49, 2048, "Alt+Space"},
      {0, 0x1B00, "Ctrl+Alt+Shift+Super+A"},   // all four, in this order
      {3, 0, "F"},                             // no modifiers: the name alone
      {10, 0x100, "Super+Key 10"},             // codes without a name
      {52, 0, "Key 52"},
      {46, 0x100 | 0x400, "Super+M"},          // the Caps Lock bit adds nothing
      {126, 0x1000, "Ctrl+\u2191"},
      {122, 0x200, "Shift+F1"},
      {42, 0, "\\"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ((HotKeyConfig{c.keyCode, c.modifiers}.displayString()), QString::fromUtf8(c.expected))
        << c.keyCode << " " << c.modifiers;
  }
}

TEST(HotKeyConfigTest, CarbonModifiersFromQt) {
  struct Case {
    Qt::KeyboardModifiers qt;
    uint32_t mask;
  };
  const Case cases[] = {
      {Qt::NoModifier, 0},
      {Qt::ControlModifier, 0x1000},
      {Qt::AltModifier, 0x800},
      {Qt::ShiftModifier, 0x200},
      {Qt::MetaModifier, 0x100},
      {Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier, 0x1B00},
      {Qt::KeypadModifier | Qt::GroupSwitchModifier | Qt::AltModifier, 0x800},
  };
  for (const auto& c : cases) EXPECT_EQ(HotKeyConfig::carbonModifiers(c.qt), c.mask) << c.qt.toInt();
}

TEST(KeyTableTest, MapsPositionsToXKeyCodesAndBack) {
  struct Case {
    uint32_t keyCode, xKeyCode;
  };
  const Case known[] = {
      {49, 65},   // Space
      {0, 38},    // A
      {3, 41},    // F
      {53, 9},    // Escape
      {36, 36},   // Return
      {50, 49},   // the key left of 1
      {10, 94},   // the ISO key beside the left Shift
      {122, 67},  // F1
      {111, 96},  // F12
      {123, 113}, // Left
      {58, 64},   // left Alt
      {55, 133},  // left Super
  };
  for (const auto& c : known) {
    EXPECT_EQ(xKeyCodeForPosition(c.keyCode), c.xKeyCode) << c.keyCode;
    EXPECT_EQ(positionForXKeyCode(c.xKeyCode), c.keyCode) << c.xKeyCode;
  }

  // Every position the table knows comes back from its X key code, so no
  // two positions share one; and every key with a name can be grabbed.
  for (uint32_t code = 0; code < 256; ++code) {
    const auto x = xKeyCodeForPosition(code);
    if (x) {
      EXPECT_EQ(positionForXKeyCode(*x), code) << code;
    }
    if (!HotKeyConfig::keyName(code).startsWith(QLatin1String("Key "))) {
      EXPECT_TRUE(x) << code;
    }
  }

  for (uint32_t none : {52u, 63u, 127u, 1000u}) EXPECT_FALSE(xKeyCodeForPosition(none)) << none;
  for (uint32_t none : {0u, 7u, 8u, 107u /* Print */, 255u, 300u}) EXPECT_FALSE(positionForXKeyCode(none)) << none;
}

}  // namespace
}  // namespace ferrow::app
