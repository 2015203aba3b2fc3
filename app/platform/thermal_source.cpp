/*
 * Rates each thermal zone by comparing its temperature with that zone's own trip points, then
 * keeps the highest rating over the zones. No result is kept between calls, so state() goes back
 * to the files each time.
 */
#include "app/platform/thermal_source.h"

#include <algorithm>

#include "app/platform/sysfs.h"

namespace ferrow::app {

namespace {

ThermalState zone_state(const std::filesystem::path& zone) {
  const auto temp = sysfs::read_int(zone / "temp");
  if (!temp) return ThermalState::kNominal;
  ThermalState state = ThermalState::kNominal;
  for (const auto& type_file : sysfs::entries(zone, "trip_point_")) {
    std::string name = type_file.filename().string();
    if (!name.ends_with("_type")) continue;
    // The files of a trip point differ only in their ending: trip_point_0_type leads to
    // trip_point_0_temp.
    name.replace(name.size() - 4, 4, "temp");
    const auto type = sysfs::read(type_file);
    const auto trip = sysfs::read_int(zone / name);
    if (!type || !trip || *trip <= 0 || *temp < *trip) continue;
    // std::max relies on the order of the enumerators, so a passive trip read after a critical one
    // cannot lower the state.
    if (*type == "critical" || *type == "hot") state = std::max(state, ThermalState::kCritical);
    if (*type == "passive") state = std::max(state, ThermalState::kSerious);
  }
  return state;
}

}  // namespace

ThermalState SysfsThermalSource::state() {
  ThermalState hottest = ThermalState::kNominal;
  for (const auto& zone : sysfs::entries(root_, "thermal_zone")) hottest = std::max(hottest, zone_state(zone));
  return hottest;
}

}  // namespace ferrow::app
