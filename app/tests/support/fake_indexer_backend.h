// An IndexerBackend in memory, whose commands a fake runner can carry out.
//
// Its commands are "<tool> off NAMES" and "<tool> on NAMES"; apply() takes a
// run of one of them and changes the state as the real tool would. A name
// it owns but that is not installed is left out of read() and skipped by
// its commands. `beforeRead`, when set, runs at the start of every read on
// the reading thread (a test may block there). Thread-safe.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <mutex>

#include "app/platform/desktop_indexer.h"
#include "app/platform/process_runner.h"

namespace ferrow::app::testing {

class FakeIndexerBackend final : public IndexerBackend {
 public:
  // `owned` are the names it answers for, installed or not; the names of
  // `installed` are always among them.
  FakeIndexerBackend(QString tool, std::vector<VolumeState> installed, QStringList owned = {},
                     bool privileged = false);

  std::vector<VolumeState> read() override;
  bool owns(const QString& name) const override;
  // True unless setInstalled(false).
  bool installed() const override;
  std::vector<SwitchCommand> offCommands() override;
  std::vector<SwitchCommand> onCommands(const QStringList& names) override;

  // Carries out `request` when it is one of this backend's commands; false
  // for anything else.
  bool apply(const ProcessRequest& request);

  std::vector<VolumeState> state() const;
  void setState(std::vector<VolumeState> installed);
  int reads() const;
  void setBeforeRead(std::function<void()> hook);
  void setInstalled(bool installed);

 private:
  const QString tool_;
  const bool privileged_;
  mutable std::mutex mu_;
  QStringList owned_;                   // guarded by mu_
  std::vector<VolumeState> installed_;  // guarded by mu_
  int reads_ = 0;                       // guarded by mu_
  std::function<void()> before_read_;   // guarded by mu_
  bool present_ = true;                 // guarded by mu_
};

}  // namespace ferrow::app::testing
