// KDE's file indexer, one entry "baloo", switched for this user with its
// own control tool. Its status texts are translated, so they are read in
// the C locale.
#pragma once

#include <optional>

#include "app/platform/desktop_indexer.h"

namespace ferrow::app {

class ProcessRunner;

inline constexpr char kBalooctlPath[] = "/usr/bin/balooctl";
inline constexpr char kBalooEntry[] = "baloo";

class BalooBackend final : public IndexerBackend {
 public:
  // `runner` must outlive the backend; tests give their own tool.
  explicit BalooBackend(ProcessRunner& runner, QString balooctl = kBalooctlPath);

  std::vector<VolumeState> read() override;
  bool owns(const QString& name) const override;
  // Its control tool is there.
  bool installed() const override;
  std::vector<SwitchCommand> offCommands() override;
  std::vector<SwitchCommand> onCommands(const QStringList& names) override;

  // The state that the first line of `balooctl status` gives; none for no entry.
  static std::optional<bool> parseStatus(const QString& line);

 private:
  ProcessRunner& runner_;
  const QString balooctl_;
};

}  // namespace ferrow::app
