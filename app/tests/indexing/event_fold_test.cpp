/*
 * Checks, on literal input and without a live stream, how a batch of stream events becomes a list
 * of changed paths, a highest id and a rescan flag. Two further tests cover reading an event id
 * back from text and printing a time. Paths are compared and printed through the operators in
 * changed_paths.h, so a failure shows each path and whether it is recursive.
 */
#include "app/indexing/event_fold.h"

#include "app/tests/indexing/changed_paths.h"

#include <gtest/gtest.h>

namespace ferrow::app {
namespace {

namespace sf = stream_flags;

TEST(EventFoldTest, SkipsTheHistoryMarkerTheIndexFolderAndBundleInsidesButCountsTheirIds) {
  const std::string support = "/home/u/.local/share/Ferrow";
  const std::vector<StreamEvent> events = {
      {"", sf::kHistoryDone, 90},
      {"/home/u/doc.txt", 0, 3},
      {support, 0, 4},
      {support + "/index.sqlite-wal", 0, 5},
      {support + "Notes/x.txt", 0, 6},  // neighbours that merely begin with the index folder's name
      {support + "-old", 0, 10},
      {"/Applications/Tool.app/Contents/Info.plist", 0, 7},
      {"/Applications/Tool.app", 0, 8},
      {"", 0, 9},
  };
  const auto folded = fold_events(events, support);
  // Order counts here: paths come out as they first appeared. The bundle itself is kept while the
  // file inside it is not.
  EXPECT_EQ(folded.paths, (std::vector<ChangedPath>{{"/home/u/doc.txt", false},
                                                    {support + "Notes/x.txt", false},
                                                    {support + "-old", false},
                                                    {"/Applications/Tool.app", false}}));
  // The highest id sits on the first event, a skipped one, so taking the last id (9) or only the
  // kept paths' ids (at most 10) would fail.
  EXPECT_EQ(folded.maxId, 90u);
  EXPECT_FALSE(folded.rescan);
}

TEST(EventFoldTest, RecursiveFlagsMergeIntoTheFirstPlaceAndRootChangeOrWrapAsksForAScan) {
  struct Case {
    uint32_t flags;
    bool recursive;
    bool rescan;
  };
  const Case cases[] = {
      {sf::kItemModified, false, false},     {sf::kMustScanSubDirs, true, false},
      {sf::kUserDropped, true, false},       {sf::kKernelDropped, true, false},
      {sf::kRootChanged, false, true},       {sf::kEventIdsWrapped, false, true},
  };
  for (const auto& c : cases) {
    // "/a" comes twice around "/b": with kMustScanSubDirs on the second, the result is "/a"
    // recursive, then "/b", with no third entry.
    const auto folded = fold_events({{"/a", 0, 1}, {"/b", 0, 2}, {"/a", c.flags, 3}}, "/support");
    EXPECT_EQ(folded.paths, (std::vector<ChangedPath>{{"/a", c.recursive}, {"/b", false}})) << c.flags;
    EXPECT_EQ(folded.rescan, c.rescan) << c.flags;
  }
}

TEST(EventFoldTest, StoredIdsParseOnlyAsPlainUnsignedDecimals) {
  struct Case {
    const char* text;
    std::optional<uint64_t> id;
  };
  // 18446744073709551615 is the largest uint64_t; one more must give no id rather than wrap to 0.
  const Case cases[] = {
      {"42", 42},
      {"0", 0},
      {"18446744073709551615", 18446744073709551615u},
      {"18446744073709551616", std::nullopt},
      {"42abc", std::nullopt},
      {"-1", std::nullopt},
      {"+42", std::nullopt},
      {" 42", std::nullopt},
      {"42 ", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_event_id(c.text), c.id) << c.text;
}

TEST(EventFoldTest, TimestampsAreUtcWithWholeSecondsAndZ) {
  using namespace std::chrono;
  // 999 ms tells cutting from rounding, which would give 09:15:01.
  const auto when = sys_days{year{2026} / March / 1} + hours{9} + minutes{15} + milliseconds{999};
  EXPECT_EQ(iso8601_utc(when), "2026-03-01T09:15:00Z");
}

}  // namespace
}  // namespace ferrow::app
