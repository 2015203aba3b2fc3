/*
 * Asks systemctl for the state of each unit and builds, but does not run, the commands that switch
 * the units off or on. offCommands() and onCommands() both call read() afresh, so they name only
 * units that systemctl knows at that moment, and return no command when none is left. installed()
 * takes another way: it looks for files in the unit folders and starts no process.
 */
#include "app/platform/tracker_backend.h"

#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

namespace ferrow::app {

QStringList TrackerBackend::defaultUnits() { return {"tracker-miner-fs-3.service", "tracker-extract-3.service"}; }

QStringList TrackerBackend::defaultUnitFolders() {
  QStringList folders;
  for (const QString& config : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation)) {
    folders << config + "/systemd/user";
  }
  folders << "/etc/systemd/user";
  for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
    folders << data + "/systemd/user";
  }
  folders << "/usr/local/lib/systemd/user" << "/usr/lib/systemd/user" << "/lib/systemd/user";
  // The same folder can come up twice, for example /etc/systemd/user when XDG_CONFIG_DIRS names
  // /etc. The first of the equal paths stays, so the search order is kept.
  folders.removeDuplicates();
  return folders;
}

TrackerBackend::TrackerBackend(ProcessRunner& runner, QString systemctl, QStringList units, QStringList unitFolders)
    : runner_(runner),
      systemctl_(std::move(systemctl)),
      units_(std::move(units)),
      unitFolders_(std::move(unitFolders)) {}

// The whole line has to match, case included, so an empty line or an unfamiliar word gives no
// state rather than off.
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

bool TrackerBackend::installed() const {
  for (const QString& folder : unitFolders_) {
    for (const QString& unit : units_) {
      // exists() follows links, and a mask's target /dev/null exists.
      if (QFileInfo(folder + '/' + unit).exists()) return true;
    }
  }
  return false;
}

SwitchCommand TrackerBackend::command(const QString& verb, const QStringList& units) const {
  QStringList arguments{"--user"};
  // Each word of the verb has to be an argument of its own: "mask --now" with a.service gives
  // --user, mask, --now, a.service. The unit names are never split.
  arguments << verb.split(' ') << units;
  return {systemctl_, arguments};
}

std::vector<SwitchCommand> TrackerBackend::offCommands() {
  QStringList found;
  // Units that are masked already are named too, since read() has an entry for them; masking them
  // again changes nothing.
  for (const auto& state : read()) found << state.volume;
  if (found.isEmpty()) return {};
  return {command("mask --now", found)};
}

std::vector<SwitchCommand> TrackerBackend::onCommands(const QStringList& names) {
  QSet<QString> installed;
  for (const auto& state : read()) installed.insert(state.volume);
  QStringList chosen;
  for (const auto& name : names) {
    // Names that read() did not report drop out here, and a repeated name is kept once, at its
    // first place.
    if (installed.contains(name) && !chosen.contains(name)) chosen << name;
  }
  if (chosen.isEmpty()) return {};
  // The order matters: systemd refuses to start a masked unit, so the unmask has to be done before
  // the start.
  return {command("unmask", chosen), command("start", chosen)};
}

}  // namespace ferrow::app
