/*
 * Translates stored key positions in two independent ways: into display names through one table,
 * and to or from X key codes through another. Both tables are searched linearly by a projected
 * field, and a miss becomes a fallback name or an empty result. A position may therefore have an X
 * key but no name: 10 maps to the ISO key yet reads "Key 10". Modifier bits are handled apart from
 * the position, for display and for conversion from Qt.
 */
#include "app/shell/hot_key_config.h"

#include <linux/input-event-codes.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace ferrow::app {
namespace {

// A row of the display table. Every position named there also has a row in kKeyPositions, so a
// shortcut shown with a proper name can be turned into an X key code.
struct KeyName {
  uint32_t keyCode;
  std::u16string_view name;
};

// Letters and digits by the upper-case character the key carries on a US
// keyboard, punctuation by its unshifted character.
constexpr KeyName kKeyNames[] = {
    // letters
    {0, u"A"}, {1, u"S"}, {2, u"D"}, {3, u"F"}, {4, u"H"}, {5, u"G"}, {6, u"Z"}, {7, u"X"}, {8, u"C"},
    {9, u"V"}, {11, u"B"}, {12, u"Q"}, {13, u"W"}, {14, u"E"}, {15, u"R"}, {16, u"Y"}, {17, u"T"},
    {31, u"O"}, {32, u"U"}, {34, u"I"}, {35, u"P"}, {37, u"L"}, {38, u"J"}, {40, u"K"}, {45, u"N"},
    {46, u"M"},
    // digits
    {18, u"1"}, {19, u"2"}, {20, u"3"}, {21, u"4"}, {22, u"6"}, {23, u"5"}, {25, u"9"}, {26, u"7"},
    {28, u"8"}, {29, u"0"},
    // punctuation
    {24, u"="}, {27, u"-"}, {30, u"]"}, {33, u"["}, {39, u"'"}, {41, u";"}, {42, u"\\"}, {43, u","},
    {44, u"/"}, {47, u"."}, {50, u"`"},
    // Return, Tab, Space, Delete (backwards), Escape
    {36, u"\u21A9"}, {48, u"\u21E5"}, {49, u"Space"}, {51, u"\u232B"}, {53, u"\u238B"},
    // function keys
    {122, u"F1"}, {120, u"F2"}, {99, u"F3"}, {118, u"F4"}, {96, u"F5"}, {97, u"F6"}, {98, u"F7"},
    {100, u"F8"}, {101, u"F9"}, {109, u"F10"}, {103, u"F11"}, {111, u"F12"}, {105, u"F13"},
    // arrows
    {123, u"\u2190"}, {124, u"\u2192"}, {125, u"\u2193"}, {126, u"\u2191"},
};

// A row read in both directions. Positions and evdev codes each occur once in the table, which
// makes the two lookups inverse to each other; a duplicate would make the later row unreachable in
// one direction.
struct KeyPosition {
  uint32_t keyCode;
  uint32_t evdev;
};

// Each stored position and the kernel's code of the key in the same place
// on a PC keyboard. The ISO key beside the left Shift is 10; the key left of
// 1 is 50. Keys without a place on PC keyboards (Fn, the Japanese input
// keys) are left out.
constexpr KeyPosition kKeyPositions[] = {
    {0, KEY_A},           {1, KEY_S},           {2, KEY_D},           {3, KEY_F},
    {4, KEY_H},           {5, KEY_G},           {6, KEY_Z},           {7, KEY_X},
    {8, KEY_C},           {9, KEY_V},           {10, KEY_102ND},      {11, KEY_B},
    {12, KEY_Q},          {13, KEY_W},          {14, KEY_E},          {15, KEY_R},
    {16, KEY_Y},          {17, KEY_T},          {18, KEY_1},          {19, KEY_2},
    {20, KEY_3},          {21, KEY_4},          {22, KEY_6},          {23, KEY_5},
    {24, KEY_EQUAL},      {25, KEY_9},          {26, KEY_7},          {27, KEY_MINUS},
    {28, KEY_8},          {29, KEY_0},          {30, KEY_RIGHTBRACE}, {31, KEY_O},
    {32, KEY_U},          {33, KEY_LEFTBRACE},  {34, KEY_I},          {35, KEY_P},
    {36, KEY_ENTER},      {37, KEY_L},          {38, KEY_J},          {39, KEY_APOSTROPHE},
    {40, KEY_K},          {41, KEY_SEMICOLON},  {42, KEY_BACKSLASH},  {43, KEY_COMMA},
    {44, KEY_SLASH},      {45, KEY_N},          {46, KEY_M},          {47, KEY_DOT},
    {48, KEY_TAB},        {49, KEY_SPACE},      {50, KEY_GRAVE},      {51, KEY_BACKSPACE},
    {53, KEY_ESC},        {54, KEY_RIGHTMETA},  {55, KEY_LEFTMETA},   {56, KEY_LEFTSHIFT},
    {57, KEY_CAPSLOCK},   {58, KEY_LEFTALT},    {59, KEY_LEFTCTRL},   {60, KEY_RIGHTSHIFT},
    {61, KEY_RIGHTALT},   {62, KEY_RIGHTCTRL},  {64, KEY_F17},        {65, KEY_KPDOT},
    {67, KEY_KPASTERISK}, {69, KEY_KPPLUS},     {71, KEY_NUMLOCK},    {72, KEY_VOLUMEUP},
    {73, KEY_VOLUMEDOWN}, {74, KEY_MUTE},       {75, KEY_KPSLASH},    {76, KEY_KPENTER},
    {78, KEY_KPMINUS},    {79, KEY_F18},        {80, KEY_F19},        {81, KEY_KPEQUAL},
    {82, KEY_KP0},        {83, KEY_KP1},        {84, KEY_KP2},        {85, KEY_KP3},
    {86, KEY_KP4},        {87, KEY_KP5},        {88, KEY_KP6},        {89, KEY_KP7},
    {90, KEY_F20},        {91, KEY_KP8},        {92, KEY_KP9},        {93, KEY_YEN},
    {94, KEY_RO},         {95, KEY_KPJPCOMMA},  {96, KEY_F5},         {97, KEY_F6},
    {98, KEY_F7},         {99, KEY_F3},         {100, KEY_F8},        {101, KEY_F9},
    {103, KEY_F11},       {105, KEY_F13},       {106, KEY_F16},       {107, KEY_F14},
    {109, KEY_F10},       {110, KEY_COMPOSE},   {111, KEY_F12},       {113, KEY_F15},
    {114, KEY_INSERT},    {115, KEY_HOME},      {116, KEY_PAGEUP},    {117, KEY_DELETE},
    {118, KEY_F4},        {119, KEY_END},       {120, KEY_F2},        {121, KEY_PAGEDOWN},
    {122, KEY_F1},        {123, KEY_LEFT},      {124, KEY_RIGHT},     {125, KEY_DOWN},
    {126, KEY_UP},
};

// X key codes on Linux are the evdev codes shifted up by this amount: the space bar is 57 in evdev
// and 65 in X.
constexpr uint32_t kEvdevToX = 8;

}  // namespace

// Joins the prefixes of the set bits to the key's name. Modifiers 0x1200 with position 3 give
// "Ctrl+Shift+F"; with no known bit set, the key name stands alone.
QString HotKeyConfig::displayString() const {
  // The order of this array is the order in the text, not that of the bit values: Super has the
  // lowest bit and comes last.
  static constexpr std::pair<uint32_t, std::u16string_view> kPrefixes[] = {
      {kControlKeyMask, u"Ctrl+"}, {kAltKeyMask, u"Alt+"}, {kShiftKeyMask, u"Shift+"}, {kSuperKeyMask, u"Super+"}};
  QString text;
  for (const auto& [bit, prefix] : kPrefixes) {
    if (modifiers & bit) text += QStringView(prefix);
  }
  return text + keyName(keyCode);
}

QString HotKeyConfig::keyName(uint32_t keyCode) {
  const auto* entry = std::ranges::find(kKeyNames, keyCode, &KeyName::keyCode);
  // Position 52, for instance, has no row and reads "Key 52", so the result is never empty.
  if (entry == std::end(kKeyNames)) return QStringLiteral("Key %1").arg(keyCode);
  return QStringView(entry->name).toString();
}

// Builds the mask bit by bit because Qt's flag values differ from the stored ones. Control with
// Shift gives 0x1000 + 0x200 = 0x1200, and the keypad flag alone gives 0.
uint32_t HotKeyConfig::carbonModifiers(Qt::KeyboardModifiers modifiers) {
  uint32_t mask = 0;
  if (modifiers & Qt::ControlModifier) mask |= kControlKeyMask;
  if (modifiers & Qt::AltModifier) mask |= kAltKeyMask;
  if (modifiers & Qt::ShiftModifier) mask |= kShiftKeyMask;
  if (modifiers & Qt::MetaModifier) mask |= kSuperKeyMask;
  return mask;
}

// Looks up the position and shifts its evdev code: 49 finds KEY_SPACE, 57, and returns 65.
// Position 0 is a real key, A, so absence has to be an empty optional and not zero.
std::optional<uint32_t> xKeyCodeForPosition(uint32_t keyCode) {
  const auto* entry = std::ranges::find(kKeyPositions, keyCode, &KeyPosition::keyCode);
  if (entry == std::end(kKeyPositions)) return std::nullopt;
  return entry->evdev + kEvdevToX;
}

std::optional<uint32_t> positionForXKeyCode(uint32_t xKeyCode) {
  // The subtraction below is unsigned, so 7 would wrap to 4294967295; codes under 8 are answered
  // before it.
  if (xKeyCode < kEvdevToX) return std::nullopt;
  // Searches by the evdev field this time: X code 65 becomes 57, which leads back to position 49.
  const auto* entry = std::ranges::find(kKeyPositions, xKeyCode - kEvdevToX, &KeyPosition::evdev);
  if (entry == std::end(kKeyPositions)) return std::nullopt;
  return entry->keyCode;
}

}  // namespace ferrow::app
