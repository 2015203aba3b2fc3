/*
 * Checks the readers of battery and temperature state against small sysfs-like trees on disk. Each
 * case maps relative paths to file contents; fixture() writes them into a fresh temporary
 * directory, a reader is constructed on the returned path, and its single answer is compared with
 * the expected one. Directory and reader are made anew inside the loop, so no case sees another's
 * files.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/platform/power_source.h"
#include "app/platform/thermal_source.h"
#include "support/temp_dir.h"

namespace ferrow::app {
namespace {

using Files = std::map<std::string, std::string>;  // relative path -> content

// The line feed added to each value mimics how sysfs attributes read, so the readers have to cope
// with it. An empty map still yields an existing, empty class directory, which differs from a path
// that does not exist.
std::string fixture(const ferrow::testing::TempDir& dir, const Files& files) {
  dir.mkdir("class");
  for (const auto& [rel, content] : files) dir.write("class/" + rel, content + "\n");
  return dir.join("class");
}

TEST(SysfsPowerSourceTest, OnBatteryOnlyWhenNothingPlugsInAndASystemBatteryDischarges) {
  struct Case {
    const char* name;
    Files files;
    bool on_battery;
  };
  const Files discharging = {{"BAT0/type", "Battery"}, {"BAT0/scope", "System"}, {"BAT0/status", "Discharging"}};
  // insert() keeps the value already in `base` when a key occurs in both, so `more` can add files
  // but cannot override one.
  auto with = [](Files base, const Files& more) {
    base.insert(more.begin(), more.end());
    return base;
  };
  // An external supply that is online outweighs the battery's own status: with AC/online at 1 a
  // discharging battery gives false, with 0 the same battery gives true. A missing scope counts as
  // a system battery, while the scope Device rules a battery out.
  const Case cases[] = {
      {"battery", discharging, true},
      {"battery without scope", {{"BAT0/type", "Battery"}, {"BAT0/status", "Discharging"}}, true},
      {"mains with a full battery",
       {{"AC/type", "Mains"}, {"AC/online", "1"}, {"BAT0/type", "Battery"}, {"BAT0/status", "Full"}},
       false},
      {"mains online while the battery still says discharging",
       with(discharging, {{"AC/type", "Mains"}, {"AC/online", "1"}}), false},
      {"mains unplugged", with(discharging, {{"AC/type", "Mains"}, {"AC/online", "0"}}), true},
      {"USB charger", with(discharging, {{"usb/type", "USB"}, {"usb/online", "1"}}), false},
      {"UPS", {{"ups/type", "UPS"}, {"ups/status", "Discharging"}}, false},
      {"mouse battery",
       {{"hid/type", "Battery"}, {"hid/scope", "Device"}, {"hid/status", "Discharging"}},
       false},
      {"empty", {}, false},
  };
  for (const auto& c : cases) {
    ferrow::testing::TempDir dir;
    SysfsPowerSource power(fixture(dir, c.files));
    EXPECT_EQ(power.onBattery(), c.on_battery) << c.name;
  }
  // A missing root is answered with false, just as an empty one is.
  EXPECT_FALSE(SysfsPowerSource("/nonexistent").onBattery());
}

// Sysfs gives temperatures in thousandths of a degree Celsius, so 80000 is 80 degrees. Reaching a
// trip point is enough: 80000 against a passive trip of 80000 is serious. At 106000 both the
// passive trip (80000) and the critical one (105000) are reached, and the graver state wins.
TEST(SysfsThermalSourceTest, TheHottestZoneAgainstItsTripPointsDecides) {
  struct Case {
    const char* name;
    Files files;
    ThermalState state;
  };
  // A trip at 0 has to be skipped, or 40000 would count as past a critical limit. A temperature
  // that is not a number gives nominal even beside a critical trip as low as 1000.
  const Case cases[] = {
      {"below every trip",
       {{"thermal_zone0/temp", "50000"},
        {"thermal_zone0/trip_point_0_type", "passive"},
        {"thermal_zone0/trip_point_0_temp", "80000"}},
       ThermalState::kNominal},
      {"passive trip",
       {{"thermal_zone0/temp", "80000"},
        {"thermal_zone0/trip_point_0_type", "passive"},
        {"thermal_zone0/trip_point_0_temp", "80000"},
        {"thermal_zone0/trip_point_1_type", "critical"},
        {"thermal_zone0/trip_point_1_temp", "105000"}},
       ThermalState::kSerious},
      {"critical trip",
       {{"thermal_zone0/temp", "106000"},
        {"thermal_zone0/trip_point_0_type", "passive"},
        {"thermal_zone0/trip_point_0_temp", "80000"},
        {"thermal_zone0/trip_point_1_type", "critical"},
        {"thermal_zone0/trip_point_1_temp", "105000"}},
       ThermalState::kCritical},
      {"hot trip in the second zone",
       {{"thermal_zone0/temp", "30000"},
        {"thermal_zone1/temp", "90000"},
        {"thermal_zone1/trip_point_0_type", "hot"},
        {"thermal_zone1/trip_point_0_temp", "90000"}},
       ThermalState::kCritical},
      {"active trips do not count",
       {{"thermal_zone0/temp", "70000"},
        {"thermal_zone0/trip_point_0_type", "active"},
        {"thermal_zone0/trip_point_0_temp", "40000"}},
       ThermalState::kNominal},
      {"unset trip at 0",
       {{"thermal_zone0/temp", "40000"},
        {"thermal_zone0/trip_point_0_type", "critical"},
        {"thermal_zone0/trip_point_0_temp", "0"}},
       ThermalState::kNominal},
      {"unreadable temperature",
       {{"thermal_zone0/temp", "n/a"},
        {"thermal_zone0/trip_point_0_type", "critical"},
        {"thermal_zone0/trip_point_0_temp", "1000"}},
       ThermalState::kNominal},
      {"no zones", {{"cooling_device0/type", "Fan"}}, ThermalState::kNominal},
  };
  for (const auto& c : cases) {
    ferrow::testing::TempDir dir;
    SysfsThermalSource thermal(fixture(dir, c.files));
    EXPECT_EQ(thermal.state(), c.state) << c.name;
  }
}

}  // namespace
}  // namespace ferrow::app
