/*
 * Turns clock and memory readings into published figures and fetches the index statistics through
 * a worker. Each tick runs refresh(), which sets the process figures directly and leaves the
 * statistics to fetchStats() and publish(). Deferred tasks test alive_ before they touch a member.
 */
#include "app/windows/diagnostics_model.h"

#include <utility>

namespace ferrow::app {

DiagnosticsModel::DiagnosticsModel(std::shared_ptr<Core> core, Executor& main, Executor& pool,
                                   const ProcessUsage& usage)
    : core_(std::move(core)), main_(main), pool_(pool), usage_(usage) {}

DiagnosticsModel::~DiagnosticsModel() { timer_.cancel(); }

void DiagnosticsModel::start() {
  timer_.cancel();
  lastCpuSeconds_ = usage_.cpuSeconds();
  lastUptimeSeconds_ = usage_.uptimeSeconds();
  refresh();
  scheduleTick();
}

void DiagnosticsModel::stop() { timer_.cancel(); }

void DiagnosticsModel::scheduleTick() {
  timer_ = main_.postAfter(kInterval, [this, alive = std::weak_ptr<int>(alive_)] {
    if (alive.expired()) return;
    refresh();
    scheduleTick();
  });
}

void DiagnosticsModel::refresh() {
  const double cpu = usage_.cpuSeconds();
  const double now = usage_.uptimeSeconds();
  // Right after start() both readings can be equal; the old percentage then stays and nothing is
  // divided by zero.
  if (now > lastUptimeSeconds_) {
    // Half a second of CPU time over 2 seconds gives 25; 3 seconds over 2 gives 150.
    const double percent = (cpu - lastCpuSeconds_) / (now - lastUptimeSeconds_) * 100.0;
    cpuPercent.set(percent >= 0 ? percent : 0.0);  // NaN fails the test too
  }
  lastCpuSeconds_ = cpu;
  lastUptimeSeconds_ = now;

  memoryBytes.set(usage_.memoryBytes());
  fetchStats();
}

void DiagnosticsModel::fetchStats() {
  if (fetching_) return;
  fetching_ = true;
  pool_.post([core = core_, &main = main_, this, alive = std::weak_ptr<int>(alive_)] {
    CoreResult<CoreStats> result = Core::decode<CoreStats>(core->takeReply(core->api().fw_stats(core->engine())));
    main.post([this, alive, result = std::move(result)]() mutable {
      if (alive.expired()) return;
      // Cleared for failures too, or no later tick would fetch again.
      fetching_ = false;
      publish(std::move(result));
    });
  });
}

void DiagnosticsModel::publish(CoreResult<CoreStats> result) {
  if (result) {
    stats.set(std::move(*result));
    error.set(std::nullopt);
  } else {
    // The last good statistics are left in place beside the error.
    error.set(description(result.error()));
    if (const auto fault = indexFault(result.error()); fault && onIndexFault) onIndexFault(*fault);
  }
}

}  // namespace ferrow::app
