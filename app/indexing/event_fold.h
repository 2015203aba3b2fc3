// What the indexing coordinator makes of one batch of stream events: the
// changed paths in first-seen order, each with whether its whole subtree
// must be read again, whether the batch asks for a full scan instead, and
// its largest event id. Also the merge of paths a refused batch still owes
// with those of the next one, and the stored-id and timestamp texts.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/platform/event_stream.h"
#include "app/shell/core.h"

namespace ferrow::app {

struct FoldedBatch {
  std::vector<ChangedPath> paths;
  bool rescan = false;  // a root changed or ids wrapped: one full scan instead
  uint64_t maxId = 0;   // over every event, skipped ones too
};

// Skips the history marker, empty paths, paths in `supportDir` (the index's
// own folder and its writes: the folder itself and what lies below it, not
// its neighbours that merely begin with its name) and paths inside an
// application bundle (containing ".app/"). Recursive flags of one path
// are OR-ed; the path keeps the place of its first report.
FoldedBatch fold_events(const std::vector<StreamEvent>& events, std::string_view supportDir);

// `first` followed by the paths of `then` not already in it, flags OR-ed.
std::vector<ChangedPath> merge_paths(std::vector<ChangedPath> first, const std::vector<ChangedPath>& then);

// A stored event id: the decimal digits of an unsigned 64-bit number and
// nothing else; none for anything other (a sign, white space, letters, a
// value out of range, the empty text).
std::optional<uint64_t> parse_event_id(std::string_view text);

// The moment as an internet date-time in UTC, whole seconds, zone "Z":
// 2026-03-01T09:15:00Z.
std::string iso8601_utc(std::chrono::system_clock::time_point when);

}  // namespace ferrow::app
