/*
 * Keeps one slot per command: filling or emptying it signals bound menu actions to re-read their
 * availability, and a trigger runs whatever the slot holds at that moment.
 */
#include "app/shell/commands.h"

#include <QAction>

namespace ferrow::app {

void Commands::set(Command command, std::function<void()> action) {
  actions_[size_t(command)] = std::move(action);
  emit changed(command);
}

bool Commands::available(Command command) const { return bool(actions_[size_t(command)]); }

void Commands::run(Command command) const {
  // A copy: the action may replace itself.
  if (auto action = actions_[size_t(command)]) action();
}

void Commands::bind(QAction* action, Command command) {
  action->setEnabled(available(command));
  connect(action, &QAction::triggered, this, [this, command] { run(command); });
  // With `action` as the context, the connection ends when it is destroyed, so the captured
  // pointer cannot dangle.
  connect(this, &Commands::changed, action, [this, action, command](Command changed) {
    if (changed == command) action->setEnabled(available(command));
  });
}

}  // namespace ferrow::app
