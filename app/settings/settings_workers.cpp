#include "app/settings/settings_workers.h"

#include <memory>

#include "app/platform/qt_executors.h"

namespace ferrow::app {

namespace {

struct Workers {
  MainThreadExecutor main;
  PoolExecutor pool{main, 4, QThread::NormalPriority};
};

Workers& workers() {
  // Released on purpose: the pool's destructor would wait for its tasks.
  static Workers* const workers = std::make_unique<Workers>().release();
  return *workers;
}

}  // namespace

Executor& settingsWorkers() { return workers().pool; }

bool settingsWorkersDone(Nanos timeout) { return workers().pool.waitForDone(timeout); }

Executor& settingsMainThread() { return workers().main; }

}  // namespace ferrow::app
