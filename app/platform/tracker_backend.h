// GNOME's file indexer: the units of its miner, switched for this user
// through the user's service manager. A unit that is only disabled still
// starts when something asks for it over D-Bus, so off means masked and on
// means unmasked and started.
#pragma once

#include <optional>

#include "app/platform/desktop_indexer.h"

namespace ferrow::app {

class ProcessRunner;

inline constexpr char kSystemctlPath[] = "/usr/bin/systemctl";

class TrackerBackend final : public IndexerBackend {
 public:
  static QStringList defaultUnits();  // the file miner, then the extractor
  // Where the user's service manager finds unit files (systemd.unit(5)),
  // but for the run-time folders: the user's own, then the system's.
  static QStringList defaultUnitFolders();

  // `runner` must outlive the backend. The tool, the units and their
  // folders are fixed for the application; tests give their own.
  explicit TrackerBackend(ProcessRunner& runner, QString systemctl = kSystemctlPath,
                          QStringList units = defaultUnits(), QStringList unitFolders = defaultUnitFolders());

  // One is-enabled run per unit (the tool stops at the first unit it cannot
  // find): masked is off, any other known state on, anything else (a
  // missing unit prints nothing on standard output) no entry.
  std::vector<VolumeState> read() override;
  bool owns(const QString& name) const override;
  // A file of one of its units is in one of the unit folders (a mask, which
  // is a link to /dev/null, counts).
  bool installed() const override;
  // mask --now on the units found: masking a missing unit would succeed and
  // leave a stray mask behind.
  std::vector<SwitchCommand> offCommands() override;
  // unmask, then start.
  std::vector<SwitchCommand> onCommands(const QStringList& names) override;

  // The state that a first line of is-enabled output gives; none for no entry.
  static std::optional<bool> parseIsEnabled(const QString& line);

 private:
  SwitchCommand command(const QString& verb, const QStringList& units) const;

  ProcessRunner& runner_;
  const QString systemctl_;
  const QStringList units_;
  const QStringList unitFolders_;
};

}  // namespace ferrow::app
