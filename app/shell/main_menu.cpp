/*
 * Turns one list of entries into menu bars, the launcher's menu and a key handler. mainMenuModel()
 * builds the list anew on every call, so nothing is kept between calls. For the two menu builders
 * addEntry() makes the actions: a command's is handed to Commands::bind(), the other kinds call
 * perform() when triggered. runMenuKey() needs no actions: it searches the list itself and calls
 * perform() directly.
 */
#include "app/shell/main_menu.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QWidget>

#include "app/shell/localized.h"
#include "app/windows/build_info.h"

namespace ferrow::app {

namespace {

using Kind = MenuEntry::Kind;

MenuEntry command(QString title, Command c, QKeySequence keys = {}) {
  return {Kind::kCommand, std::move(title), std::move(keys), c, nullptr};
}
// The entry keeps only the pointer, so `slot` must outlive it, as the string literals in the model
// do. It is a full signature, "undo()", because sendToFocus() looks it up in that form.
MenuEntry edit(QString title, QKeySequence keys, const char* slot) {
  return {Kind::kEdit, std::move(title), std::move(keys), Command::kCount, slot};
}
// Command::kCount fills the field for entries without a command; perform() reads it for
// Kind::kCommand alone.
MenuEntry plain(Kind kind, QString title, QKeySequence keys = {}) {
  return {kind, std::move(title), std::move(keys), Command::kCount, nullptr};
}
// A default MenuEntry already has Kind::kSeparator.
MenuEntry separator() { return {}; }

void sendToFocus(const char* slot) {
  QWidget* focus = QApplication::focusWidget();
  if (!focus) return;
  // Only widgets that edit have these slots; others are left alone.
  if (focus->metaObject()->indexOfMethod(slot) < 0) return;
  // indexOfMethod() wants the signature, invokeMethod() the bare name: "undo()" is cut to "undo".
  QByteArray name(slot);
  name.truncate(name.indexOf('('));
  QMetaObject::invokeMethod(focus, name.constData());
}

// The version and build as the diagnostics report and the feedback mail
// give them.
void about() {
  const QString text = QStringLiteral("Ferrow ") + orUnknown(appVersion()) + QStringLiteral(" (") +
                       orUnknown(appBuild()) + u')';
  QMessageBox::about(QApplication::activeWindow(), localized("About Ferrow"), text);
}

void hideAll() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->isVisible()) window->hide();
  }
}

// What choosing `entry` does.
void perform(const MenuEntry& entry, Commands& commands) {
  switch (entry.kind) {
    case Kind::kCommand:
      commands.run(entry.command);
      break;
    case Kind::kAbout:
      about();
      break;
    case Kind::kHide:
      hideAll();
      break;
    case Kind::kEdit:
      sendToFocus(entry.edit_slot);
      break;
    case Kind::kClose:
      if (QWidget* w = QApplication::activeWindow()) w->close();
      break;
    case Kind::kMinimize:
      if (QWidget* w = QApplication::activeWindow()) w->showMinimized();
      break;
    case Kind::kSeparator:
      break;
  }
}

// Null for a separator, so callers that go on to use the action must check it.
QAction* addEntry(QMenu* menu, const MenuEntry& entry, Commands& commands) {
  if (entry.kind == Kind::kSeparator) {
    menu->addSeparator();
    return nullptr;
  }
  QAction* action = menu->addAction(entry.title);
  action->setShortcut(entry.keys);
  if (entry.kind == Kind::kCommand) {
    commands.bind(action, entry.command);  // also follows the command's enabled state
  } else {
    // The entry is copied, since callers pass one from a temporary model that is gone before the
    // user clicks. `commands` is held by reference.
    QObject::connect(action, &QAction::triggered, action, [entry, &commands] { perform(entry, commands); });
  }
  return action;
}

// Whether a key press is `keys`. A shifted symbol (Ctrl+? is Ctrl+Shift+/
// on most layouts) also matches without its Shift, as Qt's shortcuts do;
// a letter keeps it, so Ctrl+Shift+Q is not Ctrl+Q.
bool pressed(const QKeySequence& keys, int key, Qt::KeyboardModifiers held) {
  // An entry without a key has count 0 and so matches no key press.
  if (keys.count() != 1) return false;
  const QKeyCombination wanted = keys[0];
  if (wanted.key() != key) return false;
  if (wanted.keyboardModifiers() == held) return true;
  const bool letter = key >= Qt::Key_A && key <= Qt::Key_Z;
  // For Ctrl+Shift+? the held keys less Shift are Ctrl, which fits Ctrl+?. Ctrl+Shift+Z is refused
  // for Undo (Ctrl+Z), as Z is a letter, and the search goes on to Redo.
  return !letter && (held & Qt::ShiftModifier) && wanted.keyboardModifiers() == (held & ~Qt::ShiftModifier);
}

}  // namespace

// The order must stay that of MainMenuIndex, by which buildLauncherMenu() picks its two menus.
// Hide must stay in the application menu: it marks where the pause entry goes.
std::vector<Submenu> mainMenuModel() {
  return {
      {"Ferrow",
       {plain(Kind::kAbout, localized("About Ferrow")), separator(),
        command(localized("Check for Updates…"), Command::kCheckForUpdates),
        command(localized("Settings…"), Command::kOpenSettings, QKeySequence(Qt::CTRL | Qt::Key_Comma)),
        command(localized("Replace Desktop Search…"), Command::kReplaceDesktopSearch), separator(),
        plain(Kind::kHide, localized("Hide %1").arg("Ferrow"), QKeySequence(Qt::CTRL | Qt::Key_H)), separator(),
        command(localized("Quit %1").arg("Ferrow"), Command::kQuit, QKeySequence(Qt::CTRL | Qt::Key_Q))}},
      {localized("Edit"),
       {edit(localized("Undo"), QKeySequence(Qt::CTRL | Qt::Key_Z), "undo()"),
        edit(localized("Redo"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), "redo()"), separator(),
        edit(localized("Cut"), QKeySequence(Qt::CTRL | Qt::Key_X), "cut()"),
        edit(localized("Copy"), QKeySequence(Qt::CTRL | Qt::Key_C), "copy()"),
        edit(localized("Paste"), QKeySequence(Qt::CTRL | Qt::Key_V), "paste()"),
        edit(localized("Select All"), QKeySequence(Qt::CTRL | Qt::Key_A), "selectAll()")}},
      {localized("Window"),
       {plain(Kind::kClose, localized("Close"), QKeySequence(Qt::CTRL | Qt::Key_W)),
        plain(Kind::kMinimize, localized("Minimize"), QKeySequence(Qt::CTRL | Qt::Key_M))}},
      {localized("Help"),
       {command(localized("%1 Help").arg("Ferrow"), Command::kOpenHelp, QKeySequence(Qt::CTRL | Qt::Key_Question)),
        command(localized("Diagnostics…"), Command::kOpenDiagnostics),
        command(localized("Send Feedback…"), Command::kSendFeedback), separator(),
        command(localized("PARLO Messenger…"), Command::kOpenParloPage)}},
  };
}

QMenuBar* buildMenuBar(Commands& commands, QWidget* window) {
  auto* bar = new QMenuBar(window);
  bar->lower();  // first of the window's children, as it is shown: screen readers read them in that order
  for (const Submenu& submenu : mainMenuModel()) {
    QMenu* menu = bar->addMenu(submenu.title);
    for (const MenuEntry& entry : submenu.entries) addEntry(menu, entry, commands);
  }
  return bar;
}

QMenu* buildLauncherMenu(Commands& commands, std::function<bool()> paused, QWidget* parent) {
  auto* menu = new QMenu(parent);
  const std::vector<Submenu> model = mainMenuModel();
  for (const size_t at : {kApplicationMenu, kHelpMenu}) {
    // Empty only before the first of the two menus, so one separator falls between them.
    if (!menu->isEmpty()) menu->addSeparator();
    for (const MenuEntry& entry : model[at].entries) {
      if (entry.kind == Kind::kHide) {
        QAction* pause = addEntry(menu, command(localized("Pause Indexing"), Command::kTogglePause), commands);
        // The title is set again at each opening, since indexing may have been paused elsewhere
        // meanwhile. An empty `paused` counts as not paused.
        QObject::connect(menu, &QMenu::aboutToShow, pause, [pause, paused] {
          pause->setText(paused && paused() ? localized("Resume Indexing") : localized("Pause Indexing"));
        });
        menu->addSeparator();
      }
      // As a window shortcut the key would come before the panel's own.
      if (QAction* action = addEntry(menu, entry, commands)) action->setShortcutContext(Qt::WidgetShortcut);
    }
  }
  return menu;
}

bool runMenuKey(Commands& commands, int key, Qt::KeyboardModifiers modifiers) {
  // Drops bits such as KeypadModifier, which would spoil the exact comparison in pressed(). Meta
  // and Alt stay, so Ctrl+Alt+Q is not taken for Ctrl+Q.
  const Qt::KeyboardModifiers held =
      modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  // Every entry's key holds Ctrl: plain typing never builds the model.
  if (!(held & Qt::ControlModifier)) return false;
  for (const Submenu& submenu : mainMenuModel()) {
    for (const MenuEntry& entry : submenu.entries) {
      if (entry.kind == Kind::kSeparator || !pressed(entry.keys, key, held)) continue;
      // False lets the key travel on to the focused widget, which does its own undo or copy.
      if (entry.kind == Kind::kEdit) return false;
      // perform() would run the command without asking whether it is enabled, so a disabled one is
      // stopped here.
      if (entry.kind == Kind::kCommand && !commands.available(entry.command)) return false;
      perform(entry, commands);
      return true;
    }
  }
  return false;
}

}  // namespace ferrow::app
