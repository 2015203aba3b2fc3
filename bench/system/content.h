// The content side: indexing the document corpus on one CPU against
// recollindex, the index sizes, content searches with excerpts against
// recollq (with snippets) and ripgrep, and the cancellation of an overtaken
// content search.
#pragma once

#include "report.h"

namespace ferrow::bench {

void run_content(const BenchOptions& options, Report& report);

}  // namespace ferrow::bench
