#include "app/platform/tracker_backend.h"

#include <QSet>

namespace ferrow::app {

QStringList TrackerBackend::defaultUnits() { return {"tracker-miner-fs-3.service", "tracker-extract-3.service"}; }

TrackerBackend::TrackerBackend(ProcessRunner& runner, QString systemctl, QStringList units)
    : runner_(runner), systemctl_(std::move(systemctl)), units_(std::move(units)) {}

std::optional<bool> TrackerBackend::parseIsEnabled(const QString& line) {
  // systemctl(1)'s table of is-enabled states; "not-found" is left out.
  static const QSet<QString> kOn = {"enabled", "enabled-runtime", "linked",    "linked-runtime",
                                    "alias",   "static",          "indirect",  "disabled",
                                    "generated", "transient",     "bad"};
  if (line == "masked" || line == "masked-runtime") return false;
  if (kOn.contains(line)) return true;
  return std::nullopt;
}

std::vector<VolumeState> TrackerBackend::read() {
  std::vector<VolumeState> states;
  for (const auto& unit : units_) {
    const auto state = parseIsEnabled(firstOutputLine(runner_, systemctl_, {"--user", "is-enabled", unit}));
    if (state) states.push_back({unit, *state});
  }
  return states;
}

bool TrackerBackend::owns(const QString& name) const { return units_.contains(name); }

SwitchCommand TrackerBackend::command(const QString& verb, const QStringList& units) const {
  QStringList arguments{"--user"};
  arguments << verb.split(' ') << units;
  return {systemctl_, arguments};
}

std::vector<SwitchCommand> TrackerBackend::offCommands() {
  QStringList found;
  for (const auto& state : read()) found << state.volume;
  if (found.isEmpty()) return {};
  return {command("mask --now", found)};
}

std::vector<SwitchCommand> TrackerBackend::onCommands(const QStringList& names) {
  QSet<QString> installed;
  for (const auto& state : read()) installed.insert(state.volume);
  QStringList chosen;
  for (const auto& name : names) {
    if (installed.contains(name) && !chosen.contains(name)) chosen << name;
  }
  if (chosen.isEmpty()) return {};
  return {command("unmask", chosen), command("start", chosen)};
}

}  // namespace ferrow::app
