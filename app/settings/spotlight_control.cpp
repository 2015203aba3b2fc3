/*
 * Joins the answers of several indexer backends into one list and builds the commands that switch
 * them. A switch off first stores which entries were on, then passes the commands of all backends
 * to one SwitchRunner call. A switch back on works from that record, gives each backend just the
 * names it owns, and drops the record once the commands have succeeded. Reads also refresh a
 * second stored copy, which can be shown without running a tool.
 */
#include "app/settings/spotlight_control.h"

#include <algorithm>
#include <memory>

#include "app/platform/baloo_backend.h"
#include "app/platform/defaults_store.h"
#include "app/platform/executor.h"
#include "app/platform/process_runner.h"
#include "app/platform/tracker_backend.h"
#include "app/settings/settings_workers.h"
#include "app/settings/switch_runner.h"
#include "app/shell/app_settings.h"

namespace ferrow::app {

namespace {

// A later entry for the same name replaces an earlier one.
BoolMap toMap(const std::vector<VolumeState>& states) {
  BoolMap map;
  for (const auto& state : states) map[state.volume.toStdString()] = state.enabled;
  return map;
}

}  // namespace

SpotlightControl::SpotlightControl(std::vector<IndexerBackend*> backends, SwitchRunner& switches,
                                   DefaultsStore& store, Executor& background)
    : backends_(std::move(backends)), switches_(switches), store_(store), background_(background) {}

SpotlightControl& SpotlightControl::shared() {
  struct System {
    // Members are built in the order declared, and later ones take references to earlier ones, so
    // the runner must stay first and `control` last.
    SystemProcessRunner runner;
    TrackerBackend tracker{runner};
    BalooBackend baloo{runner};
    SwitchRunner switches{runner};
    SpotlightControl control{{&tracker, &baloo}, switches, AppSettings::shared().store(), settingsWorkers()};
  };
  // Released on purpose: a worker may still be using it while the process ends.
  static System* const system = std::make_unique<System>().release();
  return system->control;
}

void SpotlightControl::prefetch() {
  background_.post([this] { readState(); });
}

std::vector<VolumeState> SpotlightControl::cachedState() const {
  std::vector<VolumeState> states;
  for (const auto& [name, enabled] : store_.boolMap(defaults_key::kSpotlightLastState).value_or(BoolMap{})) {
    states.push_back({QString::fromStdString(name), enabled});
  }
  return states;
}

std::vector<VolumeState> SpotlightControl::readState() {
  std::vector<VolumeState> states;
  for (auto* backend : backends_) std::ranges::move(backend->read(), std::back_inserter(states));
  // An empty read leaves the stored copy alone, so a failed read does not wipe what cachedState()
  // can show. A failed write is ignored, as the entries just read are still good to return.
  if (!states.empty()) (void)store_.setBoolMap(defaults_key::kSpotlightLastState, toMap(states));
  return states;
}

bool SpotlightControl::anyInstalled() const {
  return std::ranges::any_of(backends_, [](const IndexerBackend* backend) { return backend->installed(); });
}

std::optional<QString> SpotlightControl::disable() {
  // A second disable() must not overwrite the record. If A was on and B off before the first, a
  // fresh read would now report both off, and restore() would find nothing to turn on.
  if (!store_.holdsObject(defaults_key::kSpotlightPriorState)) {
    // Switching with no record of what was on would lose it for good.
    const auto kept = store_.setBoolMap(defaults_key::kSpotlightPriorState, toMap(readState()));
    if (!kept) return QString::fromStdString(kept.error());
  }
  std::vector<SwitchCommand> commands;
  for (auto* backend : backends_) std::ranges::move(backend->offCommands(), std::back_inserter(commands));
  return switches_.run(commands);
}

QStringList SpotlightControl::namesToRestore() {
  std::vector<std::string> names;
  if (const auto prior = store_.boolMap(defaults_key::kSpotlightPriorState)) {
    for (const auto& [name, enabled] : *prior) {
      if (enabled) names.push_back(name);
    }
  } else {
    for (const auto& state : readState()) {
      if (!state.enabled) names.push_back(state.volume.toStdString());
    }
  }
  // Comparing as QString would go by UTF-16 units and put U+1F600 before U+FF5E; the bytes put it
  // after.
  std::ranges::sort(names);  // UTF-8 bytes: the order of scalar values
  QStringList result;
  for (const auto& name : names) result << QString::fromStdString(name);
  return result;
}

std::optional<QString> SpotlightControl::restore() {
  const QStringList names = namesToRestore();
  std::vector<SwitchCommand> commands;
  for (auto* backend : backends_) {
    QStringList own;
    for (const auto& name : names) {
      if (backend->owns(name)) own << name;
    }
    if (!own.isEmpty()) std::ranges::move(backend->onCommands(own), std::back_inserter(commands));
  }
  if (!commands.empty()) {
    // Returning here keeps the record, so a restore that failed halfway can be tried again with
    // the same names.
    if (auto failure = switches_.run(commands)) return failure;
  }
  (void)store_.remove(defaults_key::kSpotlightPriorState);
  return std::nullopt;
}

}  // namespace ferrow::app
