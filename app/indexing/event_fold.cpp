/*
 * Folds a batch of stream events in one pass, leaving deduplication to the same merge that joins
 * two path lists. The id parser and time formatter stand apart from it. No state is kept between
 * calls.
 */
#include "app/indexing/event_fold.h"

#include <charconv>
#include <ctime>
#include <unordered_map>

#include "exclude.h"

namespace ferrow::app {

namespace sf = stream_flags;

namespace {

bool skipped(const StreamEvent& e, std::string_view supportDir) {
  return (e.flags & sf::kHistoryDone) || e.path.empty() ||
         (!supportDir.empty() && exclude::is_under(e.path, supportDir)) || e.path.find(".app/") != std::string::npos;
}

}  // namespace

FoldedBatch fold_events(const std::vector<StreamEvent>& events, std::string_view supportDir) {
  FoldedBatch out;
  std::vector<ChangedPath> accepted;
  for (const auto& e : events) {
    out.maxId = std::max(out.maxId, e.id);
    // Tested before the skip, so an event whose path is dropped can still ask for the full scan.
    if (e.flags & (sf::kRootChanged | sf::kEventIdsWrapped)) out.rescan = true;
    if (skipped(e, supportDir)) continue;
    accepted.push_back({e.path, (e.flags & (sf::kMustScanSubDirs | sf::kUserDropped | sf::kKernelDropped)) != 0});
  }
  out.paths = merge_paths({}, accepted);
  return out;
}

std::vector<ChangedPath> merge_paths(std::vector<ChangedPath> first, const std::vector<ChangedPath>& then) {
  std::unordered_map<std::string, size_t> position;
  for (size_t i = 0; i < first.size(); ++i) position.emplace(first[i].path, i);
  for (const auto& p : then) {
    // The index offered is the slot push_back would fill: with two paths held, a new one maps to
    // 2. Indices survive reallocation.
    auto [it, added] = position.try_emplace(p.path, first.size());
    if (added) {
      first.push_back(p);
    } else {
      first[it->second].recursive |= p.recursive;
    }
  }
  return first;
}

std::optional<uint64_t> parse_event_id(std::string_view text) {
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Parsing stops at the first non-digit: "12a" gives 12 but ends short of the text. Overflow
  // shows in ec.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string iso8601_utc(std::chrono::system_clock::time_point when) {
  // Floor rounds down before 1970 too: half a second before the epoch gives -1, not 0.
  const std::time_t secs = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(when));
  std::tm utc{};
  gmtime_r(&secs, &utc);
  char text[32];
  const size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return std::string(text, n);
}

}  // namespace ferrow::app
