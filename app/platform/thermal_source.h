// How hot the computer is. The Linux reader looks at the thermal zones under
// a folder (/sys/class/thermal; tests give a fixture): a zone at or above
// one of its "critical" or "hot" trip points is critical, at or above a
// "passive" one serious; the hottest zone decides. Unreadable zones and
// trip points at or below 0 (unset) are ignored; no zones means nominal.
#pragma once

#include <string>

namespace ferrow::app {

enum class ThermalState { kNominal, kFair, kSerious, kCritical };

class ThermalSource {
 public:
  virtual ~ThermalSource() = default;
  virtual ThermalState state() = 0;
};

class SysfsThermalSource final : public ThermalSource {
 public:
  explicit SysfsThermalSource(std::string root = "/sys/class/thermal") : root_(std::move(root)) {}
  ThermalState state() override;

 private:
  std::string root_;
};

}  // namespace ferrow::app
