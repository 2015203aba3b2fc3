// The desktop's own file indexers, read and switched for this user: off all
// at once, and later back on exactly as they were.
//
// Two values are kept in the defaults store, each one object from entry name
// to Boolean: the last state read that had entries (so the settings can show
// something at once), and the state before the first switch off (so that
// switching back on restores only what was on). The second is written once,
// before anything is switched, and removed only by a restore that fully
// succeeded.
//
// Every call but cachedState() and prefetch() blocks until the tools have
// answered, which may take minutes: call them off the main thread. Any
// thread; two reads may run at once, and the later to finish is what the
// store keeps.
#pragma once

#include <QString>

#include <optional>
#include <vector>

#include "app/platform/desktop_indexer.h"

namespace ferrow::app {

class DefaultsStore;
class Executor;
class SwitchRunner;

class SpotlightControl {
 public:
  using VolumeState = ferrow::app::VolumeState;

  // `backends` are read in this order and their entries joined. Everything
  // given must outlive this object and the work it posts.
  SpotlightControl(std::vector<IndexerBackend*> backends, SwitchRunner& switches, DefaultsStore& store,
                   Executor& background);

  // The application's: Tracker, then Baloo, through the system's tools; the
  // application's defaults; settingsWorkers(). Made on first use, never
  // destroyed (a switch may still run when the process ends).
  static SpotlightControl& shared();

  // Reads the state on the background executor, only to refresh the stored
  // last state; returns at once.
  void prefetch();

  // The stored last state, sorted by name (UTF-8 byte order, the order of
  // Unicode scalar values); empty when there is none or it is not an object
  // of Booleans. Runs nothing.
  std::vector<VolumeState> cachedState() const;

  // Every backend's entries, in backend order; stored as the last state
  // when there is at least one. Empty when nothing could be read.
  std::vector<VolumeState> readState();

  // Whether any of the indexers is on this computer (IndexerBackend::installed).
  bool anyInstalled() const;

  // Keeps the state from before (unless one is kept already, whatever it
  // holds), then switches every installed entry off. None on success, else
  // the first failure's text. When the state from before cannot be saved,
  // nothing is switched and the store's error is the answer.
  std::optional<QString> disable();

  // Switches back on what was on before the first disable(), or, with no
  // such state kept, what a fresh read reports off; forgets the kept state
  // when every command succeeded. Names that no backend owns, which only a
  // tampered store can hold, are dropped before any command is made.
  std::optional<QString> restore();

 private:
  QStringList namesToRestore();

  const std::vector<IndexerBackend*> backends_;
  SwitchRunner& switches_;
  DefaultsStore& store_;
  Executor& background_;
};

}  // namespace ferrow::app
