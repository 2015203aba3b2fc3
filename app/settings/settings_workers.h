// The threads the settings window runs its blocking calls on: reading and
// switching the desktop's indexer, which may wait minutes on a tool or on
// the user. A pool of their own, so that they never hold up searches or the
// statistics on the global pool.
#pragma once

#include "app/platform/executor.h"

namespace ferrow::app {

// Created on first use, on the main thread after the application object,
// and never destroyed: quitting must not wait for a switch that waits on the
// user, so a task still running then ends with the process, which skips its
// exit handlers (see settingsWorkersDone). Delayed tasks wait on
// the main thread.
Executor& settingsWorkers();
// Waits at most `timeout` for the workers' tasks; true when none is left.
// Main thread. The process may run its exit handlers only after true: a
// task still running would use what they destroy.
bool settingsWorkersDone(Nanos timeout);
// The main thread, where the workers' results come back; never destroyed
// either, so a late result is never posted to a dead executor.
Executor& settingsMainThread();

}  // namespace ferrow::app
