// The launcher's key table: which keys, pressed in the panel, act on the
// search model and are consumed, and which pass on to the search field.
// A plain function of the key, its modifiers and three facts of the moment.
//
// "No modifiers": none of Shift, Ctrl, Alt and Meta. "Ctrl only": Ctrl
// without Shift, Alt and Meta. The keypad and group-switch flags are
// ignored, so keypad Enter counts as Return.
#pragma once

#include <Qt>

namespace ferrow::app {

enum class LauncherCommand {
  kNone,
  kColumnLeft,
  kColumnRight,
  kRowDown,
  kRowUp,
  kOpen,       // openSelected
  kReveal,     // revealSelected
  kHide,       // hide and deactivate
  kQuickLook,  // toggle the preview of the selected item
  kCopyPath,   // copySelectedPath
  kOpenMenu,   // the menu button's menu (F10, as desktops open a window's menu)
};

struct KeyContext {
  bool composing = false;             // an input method shows marked (preedit) text in the field
  bool fieldHasSelectedText = false;  // the field has the focus and a selection
  bool hasSelectedItem = false;       // SearchModel::selectedItem() exists
};

struct KeyDecision {
  LauncherCommand command = LauncherCommand::kNone;
  bool consumed = false;  // false: the key passes on to the field

  bool operator==(const KeyDecision&) const = default;
};

// `key` is a Qt::Key.
KeyDecision decideKey(int key, Qt::KeyboardModifiers modifiers, const KeyContext& context);

}  // namespace ferrow::app
