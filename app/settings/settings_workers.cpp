#include "app/settings/settings_workers.h"

#include <memory>

#include "app/platform/qt_executors.h"

namespace ferrow::app {

Executor& settingsWorkers() {
  struct Workers {
    MainThreadExecutor timer;
    PoolExecutor pool{timer, 4, QThread::NormalPriority};
  };
  // Released on purpose: the pool's destructor would wait for its tasks.
  static Workers* const workers = std::make_unique<Workers>().release();
  return workers->pool;
}

}  // namespace ferrow::app
