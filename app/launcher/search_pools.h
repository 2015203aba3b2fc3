// The two thread pools the search model's background searches run on:
// file names at normal priority, file contents below it. Delays (the content
// search's 150 ms) wait on `timer`, the main thread's executor, never on a
// sleeping pool thread. Destroying the pools waits for their running
// searches, so they must go before `timer` and after the model.
#pragma once

#include "app/launcher/search_model.h"
#include "app/platform/qt_executors.h"

namespace ferrow::app {

struct SearchPools {
  // Superseded searches stop at the engine's next generation check, so two
  // threads each keep up with typing.
  static constexpr int kThreadsPerPool = 2;

  explicit SearchPools(Executor& timer)
      : names(timer, kThreadsPerPool, QThread::NormalPriority),
        contents(timer, kThreadsPerPool, QThread::LowPriority) {}

  SearchExecutors executors(Executor& main) { return {main, names, contents}; }

  PoolExecutor names;
  PoolExecutor contents;
};

}  // namespace ferrow::app
