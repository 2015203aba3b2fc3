/*
 * Maps one key press to a command and a consumed flag, keeping no state; the tests run in order
 * and the first match wins, while the default {} passes the key on.
 */
#include "app/launcher/launcher_keys.h"

namespace ferrow::app {

KeyDecision decideKey(int key, Qt::KeyboardModifiers modifiers, const KeyContext& context) {
  using C = LauncherCommand;
  // Even Escape, Return and the arrows belong to the input method while it composes.
  if (context.composing) return {};
  const Qt::KeyboardModifiers held =
      modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  const bool none = held == Qt::NoModifier;
  const bool ctrl_only = held == Qt::ControlModifier;
  const bool is_return = key == Qt::Key_Return || key == Qt::Key_Enter;

  if (none) {
    switch (key) {
      case Qt::Key_Left: return {C::kColumnLeft, true};
      case Qt::Key_Right: return {C::kColumnRight, true};
      case Qt::Key_Down: return {C::kRowDown, true};
      case Qt::Key_Up: return {C::kRowUp, true};
      default: break;
    }
    if (is_return) return {C::kOpen, true};
  }
  if (none && key == Qt::Key_F10) return {C::kOpenMenu, true};
  if (ctrl_only && is_return) return {C::kReveal, true};
  // Tested without `held`, so Shift+Escape hides the panel too.
  if (key == Qt::Key_Escape) return {C::kHide, true};
  if (ctrl_only && key == Qt::Key_Y) return {context.hasSelectedItem ? C::kQuickLook : C::kNone, true};
  // Selected text in the field leaves Ctrl+C to the field's own copy.
  if (ctrl_only && key == Qt::Key_C && !context.fieldHasSelectedText && context.hasSelectedItem) {
    return {C::kCopyPath, true};
  }
  return {};
}

}  // namespace ferrow::app
