/*
 * Reads the indexer's state from the first line its control tool prints, and returns the commands
 * that switch it off or on without running them. A line it does not recognise gives no entry, and
 * then no commands either.
 */
#include "app/platform/baloo_backend.h"

#include <QFileInfo>

namespace ferrow::app {

BalooBackend::BalooBackend(ProcessRunner& runner, QString balooctl)
    : runner_(runner), balooctl_(std::move(balooctl)) {}

std::optional<bool> BalooBackend::parseStatus(const QString& line) {
  const QString lower = line.toLower();
  if (lower.contains("is currently disabled")) return false;
  // An indexer that is enabled but not running still counts as on.
  if (lower.contains("file indexer is running") || lower.contains("file indexer is not running")) return true;
  return std::nullopt;
}

std::vector<VolumeState> BalooBackend::read() {
  const auto state = parseStatus(firstOutputLine(runner_, balooctl_, {"status"}));
  if (!state) return {};
  return {{kBalooEntry, *state}};
}

bool BalooBackend::owns(const QString& name) const { return name == kBalooEntry; }

bool BalooBackend::installed() const {
  const QFileInfo tool(balooctl_);
  return tool.isFile() && tool.isExecutable();
}

std::vector<SwitchCommand> BalooBackend::offCommands() {
  // Asks only whether the state could be read, so "disable" is returned even when the indexer is
  // already off.
  if (read().empty()) return {};
  return {{balooctl_, {"disable"}}};
}

std::vector<SwitchCommand> BalooBackend::onCommands(const QStringList& names) {
  if (!names.contains(kBalooEntry) || read().empty()) return {};
  return {{balooctl_, {"enable"}}};
}

}  // namespace ferrow::app
