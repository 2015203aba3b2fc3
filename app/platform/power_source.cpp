/*
 * Queries every supply afresh on each call and combines the answers, where one online Mains or USB
 * supply outweighs any discharging battery.
 */
#include "app/platform/power_source.h"

#include "app/platform/sysfs.h"

namespace ferrow::app {

bool SysfsPowerSource::onBattery() {
  bool mains_online = false;
  bool battery_discharging = false;
  for (const auto& supply : sysfs::entries(root_)) {
    const auto type = sysfs::read(supply / "type");
    if (!type) continue;
    if (*type == "Mains" || *type == "USB") {
      // A missing value does not equal "1", so such a supply counts as not online.
      mains_online = mains_online || sysfs::read(supply / "online") == "1";
    } else if (*type == "Battery") {
      // A mouse's or a keyboard's battery says scope "Device".
      if (sysfs::read(supply / "scope") == "Device") continue;
      battery_discharging = battery_discharging || sysfs::read(supply / "status") == "Discharging";
    }
  }
  return !mains_online && battery_discharging;
}

}  // namespace ferrow::app
