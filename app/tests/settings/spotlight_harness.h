// SpotlightControl over two fake backends ("/fake/first" and "/fake/second"),
// an in-memory store and a fake runner that carries out their commands,
// with a manual executor for prefetch().
#pragma once

#include <nlohmann/json.hpp>

#include <optional>

#include "app/settings/spotlight_control.h"
#include "app/settings/switch_runner.h"
#include "app/shell/app_settings.h"
#include "app/tests/support/fake_defaults_store.h"
#include "app/tests/support/fake_indexer_backend.h"
#include "app/tests/support/fake_process_runner.h"
#include "app/tests/support/manual_executor.h"

namespace ferrow::app::testing {

class SpotlightHarness {
 public:
  explicit SpotlightHarness(std::vector<VolumeState> first, std::vector<VolumeState> second = {})
      : first_backend("/fake/first", std::move(first)), second_backend("/fake/second", std::move(second)) {
    runner.answer([this](const ProcessRequest& request) {
      if (auto failure = failure_) return FakeProcessRunner::exited(1, *failure);
      first_backend.apply(request) || second_backend.apply(request);
      return FakeProcessRunner::exited(0);
    });
  }

  // Runs from now on fail with `message` and switch nothing; none ends that.
  void failRuns(std::optional<QByteArray> message) { failure_ = std::move(message); }

  std::vector<QString> runs() const { return runner.commandLines(); }
  nlohmann::json stored(std::string_view key) const {
    const auto values = store.values();
    const auto it = values.find(key);
    return it == values.end() ? nlohmann::json() : *it;
  }
  nlohmann::json prior() const { return stored(defaults_key::kSpotlightPriorState); }
  nlohmann::json last() const { return stored(defaults_key::kSpotlightLastState); }

  FakeIndexerBackend first_backend;
  FakeIndexerBackend second_backend;
  FakeProcessRunner runner;
  FakeDefaultsStore store;
  SwitchRunner switches{runner};
  ManualExecutor background;
  SpotlightControl control{{&first_backend, &second_backend}, switches, store, background};

 private:
  std::optional<QByteArray> failure_;  // set and read on the test's thread only
};

}  // namespace ferrow::app::testing
