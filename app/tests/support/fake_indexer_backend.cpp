/*
 * Keeps volumes and their on/off state in memory, builds the commands that would switch them, and
 * changes the state when such a command is handed to apply(). Building a command goes through
 * read(), so it counts as a read and runs the hook, while state() does neither. Building alone
 * switches nothing.
 */
#include "app/tests/support/fake_indexer_backend.h"

namespace ferrow::app::testing {

FakeIndexerBackend::FakeIndexerBackend(QString tool, std::vector<VolumeState> installed, QStringList owned,
                                       bool privileged)
    : tool_(std::move(tool)), privileged_(privileged), owned_(std::move(owned)), installed_(std::move(installed)) {
  for (const auto& state : installed_) {
    if (!owned_.contains(state.volume)) owned_ << state.volume;
  }
}

std::vector<VolumeState> FakeIndexerBackend::read() {
  std::function<void()> hook;
  {
    std::lock_guard lock(mu_);
    ++reads_;
    hook = before_read_;
  }
  // Runs on a copy with mu_ released, so the hook may block or call setState() without deadlock.
  // The state is fetched afterwards and includes what the hook changed.
  if (hook) hook();
  return state();
}

bool FakeIndexerBackend::owns(const QString& name) const {
  std::lock_guard lock(mu_);
  return owned_.contains(name);
}

bool FakeIndexerBackend::installed() const {
  std::lock_guard lock(mu_);
  return present_;
}

void FakeIndexerBackend::setInstalled(bool installed) {
  std::lock_guard lock(mu_);
  present_ = installed;
}

std::vector<SwitchCommand> FakeIndexerBackend::offCommands() {
  QStringList names;
  // Volumes that are already off are named too, since enabled is not looked at.
  for (const auto& entry : read()) names << entry.volume;
  if (names.isEmpty()) return {};
  return {{tool_, QStringList{"off"} + names, privileged_}};
}

std::vector<SwitchCommand> FakeIndexerBackend::onCommands(const QStringList& names) {
  QStringList chosen;
  for (const auto& entry : read()) {
    // The order is that of the installed list, not of names: with a and b installed, asking for x,
    // b, a gives "on a b".
    if (names.contains(entry.volume)) chosen << entry.volume;
  }
  if (chosen.isEmpty()) return {};
  return {{tool_, QStringList{"on"} + chosen, privileged_}};
}

bool FakeIndexerBackend::apply(const ProcessRequest& request) {
  if (request.program != tool_ || request.arguments.isEmpty()) return false;
  const bool on = request.arguments.first() == "on";
  std::lock_guard lock(mu_);
  for (auto& entry : installed_) {
    // Names start at the second argument. One that is not installed is passed over and the run
    // still counts as carried out.
    if (request.arguments.mid(1).contains(entry.volume)) entry.enabled = on;
  }
  return true;
}

std::vector<VolumeState> FakeIndexerBackend::state() const {
  std::lock_guard lock(mu_);
  return installed_;
}

void FakeIndexerBackend::setState(std::vector<VolumeState> installed) {
  std::lock_guard lock(mu_);
  installed_ = std::move(installed);
  // Owned names only grow: a volume missing from the new list is still owned.
  for (const auto& state : installed_) {
    if (!owned_.contains(state.volume)) owned_ << state.volume;
  }
}

int FakeIndexerBackend::reads() const {
  std::lock_guard lock(mu_);
  return reads_;
}

void FakeIndexerBackend::setBeforeRead(std::function<void()> hook) {
  std::lock_guard lock(mu_);
  before_read_ = std::move(hook);
}

}  // namespace ferrow::app::testing
