// The desktop's own file indexers, which compete with Ferrow for processor
// and disk: what each has installed for this user, whether it is on, and the
// commands that switch it. One backend per indexer; a backend reads by
// running its tool, but only hands out the commands that switch, so that the
// caller decides how they run (app/settings/switch_runner.h).
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace ferrow::app {

class ProcessRunner;

// One switchable part of an indexer: `volume` is its name as the user sees
// it in the settings ("tracker-miner-fs-3.service", "baloo").
struct VolumeState {
  QString volume;
  bool enabled = false;

  bool operator==(const VolumeState&) const = default;
};

struct SwitchCommand {
  QString program;  // an absolute path
  QStringList arguments;
  // Needs the administrator: such commands of one switch run together
  // behind one authorisation request. No backend of today needs it.
  bool privileged = false;

  bool operator==(const SwitchCommand&) const = default;
};

// Every call but owns() blocks until the tool has answered: call them off the
// main thread. Safe to call from several threads at once.
class IndexerBackend {
 public:
  virtual ~IndexerBackend() = default;

  // The installed entries with their state, in a fixed order; empty when
  // the indexer is not installed or its state cannot be read.
  virtual std::vector<VolumeState> read() = 0;

  // Whether `name` is one of this backend's entries, installed or not.
  virtual bool owns(const QString& name) const = 0;

  // Whether the indexer is on this computer at all, whatever its state and
  // whether or not read() can tell it: from its files, running nothing.
  virtual bool installed() const = 0;

  // The commands that switch off every entry installed now.
  virtual std::vector<SwitchCommand> offCommands() = 0;

  // The commands that switch on those of `names` that are this backend's
  // and installed now; the others are skipped. None when nothing is left.
  virtual std::vector<SwitchCommand> onCommands(const QStringList& names) = 0;
};

// For backends: the first line of what `program` prints on standard output
// in the C locale, trimmed; its exit status is not looked at. Empty when the
// program is not an executable file (no process is started then) or printed
// nothing.
QString firstOutputLine(ProcessRunner& runner, const QString& program, const QStringList& arguments);

}  // namespace ferrow::app
