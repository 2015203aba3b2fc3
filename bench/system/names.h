// The name side: full scan, unchanged rescan and change batches of the name
// tree against find and plocate's updatedb, then name searches against
// plocate, memory while searching and the cancellation of overtaken searches.
#pragma once

#include "report.h"

namespace ferrow::bench {

void run_names(const BenchOptions& options, Report& report);

}  // namespace ferrow::bench
