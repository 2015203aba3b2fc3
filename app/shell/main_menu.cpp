#include "app/shell/main_menu.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QWidget>

#include "app/shell/localized.h"

namespace ferrow::app {

namespace {

using Kind = MenuEntry::Kind;

MenuEntry command(QString title, Command c, QKeySequence keys = {}) {
  return {Kind::kCommand, std::move(title), std::move(keys), c, nullptr};
}
MenuEntry edit(QString title, QKeySequence keys, const char* slot) {
  return {Kind::kEdit, std::move(title), std::move(keys), Command::kCount, slot};
}
MenuEntry plain(Kind kind, QString title, QKeySequence keys = {}) {
  return {kind, std::move(title), std::move(keys), Command::kCount, nullptr};
}
MenuEntry separator() { return {}; }

void sendToFocus(const char* slot) {
  QWidget* focus = QApplication::focusWidget();
  if (!focus) return;
  // Only widgets that edit have these slots; others are left alone.
  if (focus->metaObject()->indexOfMethod(slot) < 0) return;
  QByteArray name(slot);
  name.truncate(name.indexOf('('));
  QMetaObject::invokeMethod(focus, name.constData());
}

void about() {
  QString text = "Ferrow";
  if (!QCoreApplication::applicationVersion().isEmpty()) text += " " + QCoreApplication::applicationVersion();
  QMessageBox::about(QApplication::activeWindow(), localized("About Ferrow"), text);
}

void hideAll() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->isVisible()) window->hide();
  }
}

void addEntry(QMenu* menu, const MenuEntry& entry, Commands& commands) {
  if (entry.kind == Kind::kSeparator) {
    menu->addSeparator();
    return;
  }
  QAction* action = menu->addAction(entry.title);
  action->setShortcut(entry.keys);
  switch (entry.kind) {
    case Kind::kCommand:
      commands.bind(action, entry.command);
      break;
    case Kind::kAbout:
      QObject::connect(action, &QAction::triggered, action, &about);
      break;
    case Kind::kHide:
      QObject::connect(action, &QAction::triggered, action, &hideAll);
      break;
    case Kind::kEdit:
      QObject::connect(action, &QAction::triggered, action, [slot = entry.edit_slot] { sendToFocus(slot); });
      break;
    case Kind::kClose:
      QObject::connect(action, &QAction::triggered, action, [] {
        if (QWidget* w = QApplication::activeWindow()) w->close();
      });
      break;
    case Kind::kMinimize:
      QObject::connect(action, &QAction::triggered, action, [] {
        if (QWidget* w = QApplication::activeWindow()) w->showMinimized();
      });
      break;
    case Kind::kSeparator:
      break;
  }
}

}  // namespace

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

}  // namespace ferrow::app
