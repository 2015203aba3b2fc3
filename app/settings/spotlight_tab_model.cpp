/*
 * Holds one State value, sends slow work to `workers_` and brings the result back through `main_`.
 * Changes go through update(), which alters a copy and publishes it with a single set(), so fields
 * changed together arrive together. A finished switch starts a reload, so the rows follow what the
 * tools report and not what the switch was meant to do.
 */
#include "app/settings/spotlight_tab_model.h"

#include <algorithm>

#include "app/platform/executor.h"
#include "app/settings/spotlight_control.h"
#include "app/shell/localized.h"

namespace ferrow::app {

SpotlightTabModel::SpotlightTabModel(SpotlightControl& control, Executor& workers, Executor& main)
    : control_(control), workers_(workers), main_(main), state_(State{.states = control.cachedState()}) {}

SpotlightTabModel::~SpotlightTabModel() = default;

bool SpotlightTabModel::indexingOn() const {
  return std::ranges::any_of(states(), [](const VolumeState& s) { return s.enabled; });
}

template <class Change>
void SpotlightTabModel::update(Change change) {
  State next = state_.get();
  change(next);
  state_.set(std::move(next));
}

void SpotlightTabModel::run(QString busyText, QString doneText, Work work) {
  update([&](State& s) {
    s.busy = true;
    s.busyText = std::move(busyText);
    s.message.reset();
    s.good.reset();
  });
  // Must be weak: a shared copy held by the posted work would keep the count above zero, and the
  // expiry test below would never succeed.
  std::weak_ptr<int> alive = alive_;
  // The worker touches nothing of the model: it may be gone by then.
  workers_.post([this, &main = main_, alive, doneText = std::move(doneText), work = std::move(work)]() mutable {
    auto failure = work();
    main.post([this, alive, doneText = std::move(doneText), failure = std::move(failure)]() mutable {
      if (alive.expired()) return;
      update([](State& s) { s.busy = false; });
      reload();
      update([&](State& s) {
        if (failure) s.message = std::move(failure);
        else s.good = std::move(doneText);
      });
    });
  });
}

void SpotlightTabModel::reload() {
  update([](State& s) { s.checking = true; });
  std::weak_ptr<int> alive = alive_;
  workers_.post([this, &main = main_, &control = control_, alive] {
    auto states = control.readState();
    // Asked only after an empty read, to tell "nothing installed" from "installed but unreadable".
    const bool noIndexer = states.empty() && !control.anyInstalled();
    main.post([this, alive, states = std::move(states), noIndexer]() mutable {
      if (alive.expired()) return;
      update([&](State& s) {
        s.checking = false;
        s.noIndexer = noIndexer;
        // Old rows give way only to a read with entries: two rows followed by an empty read stay
        // two rows.
        if (!states.empty() || s.states.empty()) s.states = std::move(states);
      });
    });
  });
}

void SpotlightTabModel::turnOff() {
  // The work captures the control and not the model, so it can finish after the model is gone.
  run(localized("Working. Turning indexing off on every volume can take a minute or more. You can keep using "
                "Ferrow."),
      localized("Desktop file indexing is now off."), [&control = control_] { return control.disable(); });
}

void SpotlightTabModel::turnBackOn() {
  run(localized("Working. Turning indexing back on can take a minute. You can keep using Ferrow."),
      localized("Desktop file indexing is back on."), [&control = control_] { return control.restore(); });
}

}  // namespace ferrow::app
