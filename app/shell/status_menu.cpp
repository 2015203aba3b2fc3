/*
 * Builds the tray menu once and ties each entry to a command, so a click runs through Commands and
 * not through code here. Only the launcher and pause entries are kept as pointers, because
 * refreshTitles() rewrites their texts from the titles callback, at construction and whenever the
 * menu is about to show.
 */
#include "app/shell/status_menu.h"

#include <QKeySequence>
#include <QMenu>

#include "app/shell/app_icon.h"
#include "app/shell/localized.h"

namespace ferrow::app {

StatusMenu::StatusMenu(Commands& commands, std::function<Titles()> titles)
    : titles_(std::move(titles)), menu_(std::make_unique<QMenu>()) {
  // The menu owns each action; the returned pointer is valid as long as menu_ lives. Without keys,
  // the entry gets an empty shortcut.
  auto add = [&](const QString& title, Command command, const QKeySequence& keys = {}) {
    QAction* action = menu_->addAction(title);
    action->setShortcut(keys);
    commands.bind(action, command);
    return action;
  };
  open_ = add(localized("Open Ferrow"), Command::kOpenLauncher);  // titled by refreshTitles()
  menu_->addSeparator();
  add(localized("Check for Updates…"), Command::kCheckForUpdates);
  add(localized("Settings…"), Command::kOpenSettings, QKeySequence(Qt::CTRL | Qt::Key_Comma));
  add(localized("Replace Desktop Search…"), Command::kReplaceDesktopSearch);
  add(localized("Help"), Command::kOpenHelp);
  add(localized("Diagnostics…"), Command::kOpenDiagnostics);
  add(localized("Send Feedback…"), Command::kSendFeedback);
  menu_->addSeparator();
  pause_ = add(localized("Pause Indexing"), Command::kTogglePause);
  menu_->addSeparator();
  add(localized("Quit %1").arg("Ferrow"), Command::kQuit, QKeySequence(Qt::CTRL | Qt::Key_Q));
  add(localized("Quit %1 Completely").arg("Ferrow"), Command::kQuitCompletely);
  connect(menu_.get(), &QMenu::aboutToShow, this, &StatusMenu::refreshTitles);
  // Replaces the plain starting titles at once, so they are right even before the menu first
  // opens.
  refreshTitles();
}

StatusMenu::~StatusMenu() = default;

void StatusMenu::refreshTitles() {
  // Without a callback, the defaults apply: the shortcut counts as unavailable and indexing as not
  // paused.
  const Titles titles = titles_ ? titles_() : Titles{};
  open_->setText((titles.registered ? localized("Open Ferrow  (%1)") : localized("Open Ferrow  (%1 unavailable)"))
                     .arg(titles.shortcut));
  pause_->setText(titles.paused ? localized("Resume Indexing") : localized("Pause Indexing"));
}

void StatusMenu::attach(Tray& tray) { tray.install(appIcon(), "Ferrow", menu_.get()); }

}  // namespace ferrow::app
