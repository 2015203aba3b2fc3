// The shapes of the exports' replies, for tests that call the exports with
// anything and only ask whether the answer is one the interface allows.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ferrow::testing {

enum class ReplyKind {
  kConfigure,
  kScan,  // fw_scan_roots and fw_apply_events
  kIndexContent,
  kSearchNames,
  kSearchContent,
  kSearchApps,
  kAppsRefresh,
  kParseQuery,
  kStats,
  kMetaGet,
  kOk,  // fw_meta_set, fw_wipe
};

// Empty when `reply` is a reply text of that kind: valid JSON, one object,
// keys in ascending byte order at every depth, and either the error envelope
// or the success (or paused, or cancelled) object with its keys and types.
// Otherwise what is wrong.
std::string reply_problem(std::string_view reply, ReplyKind kind);

// Takes over and frees a reply text.
std::string take_reply(char* reply);

}  // namespace ferrow::testing
