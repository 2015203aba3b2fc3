// The threads the settings window runs its blocking calls on: reading and
// switching the desktop's indexer, which may wait minutes on a tool or on
// the user. A pool of their own, so that they never hold up searches or the
// statistics on the global pool.
#pragma once

#include "app/platform/executor.h"

namespace ferrow::app {

// Created on first use, on the main thread after the application object,
// and never destroyed: quitting must not wait for a switch that waits on the
// user, so its threads simply end with the process. Delayed tasks wait on
// the main thread.
Executor& settingsWorkers();
// The main thread, where the workers' results come back; never destroyed
// either, so a late result is never posted to a dead executor.
Executor& settingsMainThread();

}  // namespace ferrow::app
