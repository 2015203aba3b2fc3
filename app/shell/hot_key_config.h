// A keyboard shortcut as the settings store it, and what it reads as.
//
// `keyCode` names a key by its position on the keyboard, in the numbering
// the stored settings have always used (49 is the space bar, 0 the key
// marked A on a US keyboard); the key table below maps a position to the X
// key code of the same key and back. `modifiers` is a mask of the bits
// below; other bits may be present and are ignored by the display text.
// QtCore only.
#pragma once

#include <QString>
#include <Qt>

#include <cstdint>
#include <optional>

namespace ferrow::app {

inline constexpr uint32_t kSuperKeyMask = 0x100;
inline constexpr uint32_t kShiftKeyMask = 0x200;
inline constexpr uint32_t kAltKeyMask = 0x800;
inline constexpr uint32_t kControlKeyMask = 0x1000;

struct HotKeyConfig {
  uint32_t keyCode = 0;
  uint32_t modifiers = 0;

  bool operator==(const HotKeyConfig&) const = default;

  // "Ctrl+", "Alt+", "Shift+", "Super+", each when its bit is set and in
  // this order, then keyName(keyCode): the default reads "Ctrl+Alt+Space". Shown
  // as it is, never translated.
  QString displayString() const;

  // The name of the key at `keyCode` ("A", "Space", "F1", "←"…) for the 69
  // keys that have one; "Key " and the code in decimal for any other.
  static QString keyName(uint32_t keyCode);

  // The mask of Qt's modifiers: Control, Alt, Shift and Meta (Super) give
  // their bits; any other (keypad, group switch) adds nothing.
  static uint32_t carbonModifiers(Qt::KeyboardModifiers modifiers);
};

// Super+Space: what a desktop's own search takes, which Ferrow's texts name
// and the Desktop Indexer tab offers.
inline constexpr HotKeyConfig kSuperSpace{49, kSuperKeyMask};

// The key table: the X key code at a key position, and the position of an X
// key code (X key codes are the kernel's evdev codes + 8). None for a
// position or X key code with no counterpart.
std::optional<uint32_t> xKeyCodeForPosition(uint32_t keyCode);
std::optional<uint32_t> positionForXKeyCode(uint32_t xKeyCode);

}  // namespace ferrow::app
