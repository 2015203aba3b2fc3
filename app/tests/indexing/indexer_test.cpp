// The Indexer on a scripted engine, fake streams and a virtual clock: its
// start sequence, settings, pause, wipe and rebuild, volumes, event batches
// and catalogue refreshes, and what it owes the engine after a refusal.
#include "app/indexing/indexer.h"

#include <gtest/gtest.h>

#include <QLocale>

#include "app/tests/indexing/indexer_harness.h"
#include "support/temp_dir.h"

namespace ferrow::app {
namespace {

using namespace std::chrono_literals;
using namespace testing;
namespace sf = stream_flags;
using Reply = FakeEngineApi::Reply;


// Adds nothing to the harness. gtest builds the fixture anew for each test, so the engine script,
// meta map and clock start fresh per test, but not between the cases looped over inside one.
class IndexerTest : public IndexerHarness {};

// ---- start ------------------------------------------------------------------------

TEST_F(IndexerTest, AFirstStartStoresTheIdThenWatchesFromNowThenScansThenIndexesContents) {
  // Read inside the scan call itself, because the engine's call log cannot place the opening of a
  // stream before or after a scan.
  size_t watching_at_scan = 0;
  api.on("fw_scan_roots", [&](const FakeEngineApi::Call&) -> FakeEngineApi::Reply {
    watching_at_scan = streams.running();
    return kScanDone;
  });
  make().start();
  run();
  // Of the two fw_meta_set calls, the one before the scan stores the event id and the one after it
  // records the finished scan. A scan cut short therefore leaves a stored id but no completion
  // mark.
  EXPECT_EQ(callNames(true), (std::vector<std::string>{"fw_configure", "fw_apps_refresh", "fw_meta_get",
                                                       "fw_meta_set", "fw_meta_get", "fw_scan_roots", "fw_meta_set",
                                                       "fw_index_content"}));
  EXPECT_EQ(api.calls("fw_apps_refresh")[0].args, (FakeEngineApi::Args{"[]"}));
  EXPECT_EQ(meta.get("fsevents_last_id"), std::to_string(kNowId));
  // The harness fixes the wall clock at 09:15 on 1 March 2026, so the mark is exactly that
  // instant, written in UTC with seconds.
  EXPECT_EQ(meta.get("last_scan_complete"), "2026-03-01T09:15:00Z");
  EXPECT_EQ(indexer->statusText(), "");  // "Scanning files…" until the content step cleared it
  // Both streams watch, from now, before the scan reads the tree: what
  // changes meanwhile is reported after it, and the tree is not read twice.
  EXPECT_EQ(watching_at_scan, 2u);
  EXPECT_EQ(rootsStream().options.since, std::nullopt);
  EXPECT_TRUE(rootsStream().options.waitForWatches);
  // The application folders are watched whether or not they exist yet.
  auto& apps = streams.latestOver("/usr/share/applications");
  EXPECT_EQ(apps.options.roots, (std::vector<std::string>{"/Applications", "/usr/share/applications"}));
  EXPECT_EQ(apps.options.since, std::nullopt);
  // Neither watches the index's own folder.
  EXPECT_EQ(rootsStream().options.filter.supportDir, kSupportDir);
  EXPECT_EQ(apps.options.filter.supportDir, kSupportDir);
}

TEST_F(IndexerTest, ScanningFilesIsShownUntilTheContentLoopSpeaks) {
  // The count is grouped by the default locale, so 1234 reads "1,234" only with one like this set.
  // The default is process-wide, which is why the test ends by setting the C locale instead of
  // leaving this one to later tests.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  make();
  std::vector<QString> shown;
  // Observing starts before start(), or the scanning text could be missed. Comparing the whole
  // list also proves that no empty or repeated text is published between the scan and the first
  // content step.
  auto watch = indexer->observeStatusText([&](const QString& s) { shown.push_back(s); });
  api.reply("fw_index_content", R"({"indexed":50,"ms":180,"remaining":1234,"skipped":0})");
  indexer->start();
  run();
  EXPECT_EQ(shown, (std::vector<QString>{"Scanning files…", "Indexing contents: 1,234 remaining"}));
  EXPECT_EQ(indexer->pendingContent(), 1234);
  QLocale::setDefault(QLocale::c());
}

TEST_F(IndexerTest, ALaterStartScansNothingAndResumesFromTheStoredIdAsAStrictNumber) {
  struct Case {
    const char* stored;
    std::optional<uint64_t> since;
  };
  // Only a plain decimal number that fits 64 bits is a place to resume from. A lenient parser
  // would read "42abc" or " 42" as 42, and the last value is 2^64, one more than a uint64_t holds.
  // Each rejected text gives no since, so the stream watches from now.
  const Case cases[] = {
      {"42", 42},
      {"42abc", std::nullopt},
      {"-1", std::nullopt},
      {" 42", std::nullopt},
      {"18446744073709551616", std::nullopt},
  };
  meta.set("last_scan_complete", "2026-02-01T00:00:00Z");
  for (const auto& c : cases) {
    meta.set("fsevents_last_id", c.stored);
    make().start();
    run();
    // The call log is shared by all the Indexers this loop makes, so zero here covers the earlier
    // cases too.
    EXPECT_EQ(count("fw_scan_roots"), 0u) << c.stored;
    EXPECT_EQ(rootsStream().options.since, c.since) << c.stored;
    // A text that cannot be read is left in place and not replaced by the current id, unlike on a
    // first start, where no id is stored and the current one is written.
    EXPECT_EQ(meta.get("fsevents_last_id"), c.stored) << "kept";
  }
}

// ---- settings ----------------------------------------------------------------------

TEST_F(IndexerTest, ARulesChangeScansAndRestartsOnceTheCpuTargetAloneNeither) {
  make().start();
  run();
  const size_t scans = count("fw_scan_roots"), configures = count("fw_configure"), opened = streams.opened();

  SettingsSnapshot cpu = settingsWith({kHome});
  // The CPU target reaches the engine through fw_configure but has no bearing on which files
  // belong in the index, so it is no reason to scan again or to reopen the streams.
  cpu.cpuTarget = 50;
  indexer->settingsChanged(cpu);
  run();
  EXPECT_EQ(count("fw_configure"), configures + 1);
  EXPECT_EQ(count("fw_scan_roots"), scans);
  EXPECT_EQ(streams.opened(), opened);

  indexer->settingsChanged(cpu);  // equal: nothing at all
  run();
  EXPECT_EQ(count("fw_configure"), configures + 1);

  // Copied from the settings now in force, so the excluded path is the only difference and must be
  // what causes the scan and the restart.
  SettingsSnapshot rules = cpu;
  rules.excludedPaths = {"/home/u/tmp"};
  indexer->settingsChanged(rules);
  run();
  EXPECT_EQ(count("fw_scan_roots"), scans + 1);
  EXPECT_EQ(streams.opened(), opened + 2);  // the roots and the applications again
  EXPECT_EQ(streams.running(), 2u);
}

TEST_F(IndexerTest, SettingsBeforeStartOnlyReconfigure) {
  make();
  SettingsSnapshot other = settingsWith({kHome, "/data"});
  indexer->settingsChanged(other);
  run();
  EXPECT_EQ(callNames(), (std::vector<std::string>{"fw_configure"}));
  EXPECT_EQ(streams.opened(), 0u);
  // With an earlier scan on record start() does not scan, so the single scan counted at the end
  // can only come from the settings change after it.
  meta.set("last_scan_complete", "2026-02-01T00:00:00Z");
  indexer->start();
  run();
  const auto sent = nlohmann::json::parse(*api.calls("fw_configure").back().args[0]);
  EXPECT_EQ(sent["roots"], nlohmann::json({kHome, "/data"}));
  // The launch fingerprint still stands: the next change of anything scans.
  SettingsSnapshot cpu = other;
  cpu.cpuTarget = 77;
  indexer->settingsChanged(cpu);
  run();
  // A new CPU target alone would cause no scan. This one is due to /data, which joined the roots
  // after launch and which no scan has covered yet.
  EXPECT_EQ(count("fw_scan_roots"), 1u);
}

// ---- event batches -----------------------------------------------------------------

TEST_F(IndexerTest, ABatchSendsEachPathOnceAtItsFirstPlaceThenStoresItsIdAndRunsAStep) {
  startIndexed();
  const size_t steps = count("fw_index_content");
  // The three events for /home/u/a merge into one entry. It stays ahead of /home/u/b, where it
  // first appeared, and is recursive because one of the three carries kMustScanSubDirs. The event
  // with the empty path adds no entry, only its id 14, which is the one stored.
  push({{"/home/u/a", 0, 10},
        {"/home/u/b", 0, 11},
        {"/home/u/a", sf::kItemModified, 12},
        {"/home/u/a", sf::kMustScanSubDirs, 13},
        {"", sf::kHistoryDone, 14}});
  ASSERT_EQ(batchesSent().size(), 1u);
  EXPECT_EQ(batchesSent()[0], nlohmann::json::parse(R"([{"path":"/home/u/a","recursive":true},
                                                        {"path":"/home/u/b","recursive":false}])"));
  EXPECT_EQ(meta.get("fsevents_last_id"), "14");
  EXPECT_EQ(count("fw_index_content"), steps + 1);

  // Only skipped paths: nothing sent, the id still stored.
  push({{std::string(kSupportDir) + "/index.sqlite-wal", 0, 20}});
  // The support folder lies inside the watched home, so without the skip every write to the index
  // would come back as an event and lead to another write. Storing 20 still matters: a restart
  // resumes after these events.
  EXPECT_EQ(batchesSent().size(), 1u);
  EXPECT_EQ(meta.get("fsevents_last_id"), "20");
}

TEST_F(IndexerTest, ARootChangedAmongAHundredEventsIsOneScanWithTheLargestIdStored) {
  startIndexed();
  std::vector<StreamEvent> events;
  for (int i = 0; i < 100; ++i) events.push_back({"/home/u/f" + std::to_string(i), 0, uint64_t(100 + i)});
  // The root's event lands in the middle of the batch with id 900, while the others run from 100
  // to 199. Storing the id of the last event, 199, would fail the check below; it has to be the
  // maximum.
  events.insert(events.begin() + 40, {kHome, sf::kRootChanged, 900});
  const size_t opened = streams.opened();
  push(events);
  EXPECT_EQ(count("fw_scan_roots"), 1u);
  // The scan reads the whole root, so the hundred paths are not sent as well.
  EXPECT_TRUE(batchesSent().empty());
  EXPECT_EQ(meta.get("fsevents_last_id"), "900");
  EXPECT_GT(streams.opened(), opened);  // the lost root's watches come back with it
}

TEST_F(IndexerTest, ApplicationEventsRefreshTheCatalogueTwoSecondsAfterTheFirst) {
  meta.set("last_scan_complete", "2026-02-01T00:00:00Z");
  // startIndexed() would make and start the Indexer in one go, too late to attach the observer
  // that must see the refresh at start.
  make();
  int told = 0;  // on the main thread, after each refresh the engine took
  auto watch = indexer->observeCatalogue([&] { ++told; });
  indexer->start();
  run();
  EXPECT_EQ(told, 1) << "the refresh at start";
  auto& apps = streams.latestOver("/usr/share/applications");
  const size_t before = count("fw_apps_refresh");
  // Moves the clock on by t before the event, so the arguments are gaps, not times. It pushes to
  // the applications stream directly, because the harness's push() feeds the roots stream.
  auto event_at = [&](Nanos t) {
    advance(t);
    streams.push(apps, {{"/usr/share/applications/x.desktop", 0, 1}});
    run();
  };
  event_at(0s);
  event_at(1s);
  // The wait is counted from the first event, and those at 1 s and 1.9 s do not extend it.
  // Otherwise a steady trickle of changes could put the refresh off without end.
  event_at(900ms);  // 1.9 s
  advance(99ms);
  EXPECT_EQ(count("fw_apps_refresh"), before);
  EXPECT_EQ(told, 1);
  advance(1ms);  // 2.0 s
  EXPECT_EQ(count("fw_apps_refresh"), before + 1);
  EXPECT_EQ(told, 2);
  // The refresh at 2.0 s closed the first wait, so this event opens a new one, due at 4.5 s; the
  // next advance stops at 4.499 s.
  event_at(500ms);  // 2.5 s
  advance(1999ms);
  EXPECT_EQ(count("fw_apps_refresh"), before + 1);
  api.reply("fw_apps_refresh", R"({"error":"internal panic"})");
  advance(1ms);  // 4.5 s
  EXPECT_EQ(count("fw_apps_refresh"), before + 2);
  EXPECT_EQ(api.calls("fw_apps_refresh").back().args, (FakeEngineApi::Args{"[]"}));
  EXPECT_EQ(told, 2) << "a refresh that failed left the catalogue as it was";
}

TEST_F(IndexerTest, ASystemLimitSetsTheWatchWarningForGood) {
  // Here the limit is met while a stream is being opened; further down it is met by a stream
  // already running. Both paths must end in the same warning.
  streams.refuseNext("fs.inotify.max_user_instances = 128");
  make().start();
  run();
  EXPECT_EQ(indexer->watchWarning(),
            "Some folders are not watched for changes: the system limit fs.inotify.max_user_instances = 128 is "
            "reached.");
  streams.limit(streams.latestOver("/usr/share/applications"), "fs.inotify.max_user_watches = 8192");
  run();
  // The later limit replaces the earlier one in the text, so the warning names the one met last.
  EXPECT_EQ(indexer->watchWarning(),
            "Some folders are not watched for changes: the system limit fs.inotify.max_user_watches = 8192 is "
            "reached.");
}

// ---- owed work ------------------------------------------------------------------------

// A first scan ended early must not count as the first scan. One that
// failed is scanned again on the back-off, and Diagnostics is told why it
// is incomplete; one refused stays owed until the user resumes instead.
TEST_F(IndexerTest, AFirstScanIsRecordedOnlyWhenItRanToTheEnd) {
  struct Case {
    Reply reply;
    bool recorded;
    // Whether the scan is asked for once more when the first back-off step of 2 s has passed.
    bool retried;
    const char* why;  // the published scan failure
  };
  // A paused or cancelled answer is a refusal and publishes no failure, while an error or a null
  // reply does. The null reply has no text of its own, so a fixed one stands in for it.
  const Case cases[] = {
      {kScanDone, true, false, ""},
      {R"({"paused":true})", false, false, ""},
      {R"({"cancelled":true,"dirs":1,"files":2,"ms":1,"removed":0})", false, false, ""},
      {R"({"error":"database is locked"})", false, true, "database is locked"},
      {std::nullopt, false, true, "null response from core"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply.value_or("null"));
    // The meta map and the call log outlive each case's Indexer. Without the erase, the mark left
    // by the first case would make the later starts skip their scan; for the same reason scans are
    // counted from a baseline.
    meta.erase("last_scan_complete");
    api.reply("fw_scan_roots", c.reply);
    make().start();
    run();
    const size_t scans = count("fw_scan_roots");
    EXPECT_EQ(meta.get("last_scan_complete").has_value(), c.recorded);
    EXPECT_EQ(indexer->scanFailure(), c.why);
    advance(2s);
    EXPECT_EQ(count("fw_scan_roots"), scans + (c.retried ? 1 : 0));
    EXPECT_TRUE(batchesSent().empty());  // the scan itself is owed, not its roots as a batch
  }
}

TEST_F(IndexerTest, AScanRefusedWhilePausedStaysOwedAndRunsOnResume) {
  make().start();
  run();
  indexer->setPaused(true);
  run();
  EXPECT_TRUE(indexer->isPausedByUser());
  EXPECT_EQ(indexer->statusText(), "Indexing paused");
  // The scripted engine does not know that it is paused, so the refusal has to be given by hand,
  // and taken back before the resume.
  api.reply("fw_scan_roots", R"({"paused":true})");
  SettingsSnapshot rules = settingsWith({kHome});
  rules.includeHidden = true;
  indexer->settingsChanged(rules);
  run();
  // The Indexer asks for the scan even while paused, and it is the engine's answer that refuses
  // it: one scan at start and one refused.
  EXPECT_EQ(count("fw_scan_roots"), 2u);

  // A second change of something else while paused asks again (the rules
  // fingerprint has not moved); resuming runs the owed scan once.
  SettingsSnapshot cpu = rules;
  cpu.cpuTarget = 30;
  indexer->settingsChanged(cpu);
  run();
  EXPECT_EQ(count("fw_scan_roots"), 3u);
  api.reply("fw_scan_roots", kScanDone);
  indexer->setPaused(false);
  run();
  // One scan at start, two refused and the owed one. Two refusals add up to a single debt, so the
  // resume does not scan twice.
  EXPECT_EQ(count("fw_scan_roots"), 4u);
  EXPECT_FALSE(indexer->isPausedByUser());
  // Paid: the fingerprint moved, so nothing more is owed.
  SettingsSnapshot again = cpu;
  again.cpuTarget = 31;
  indexer->settingsChanged(again);
  run();
  EXPECT_EQ(count("fw_scan_roots"), 4u);
}

TEST_F(IndexerTest, PathsOfARefusedBatchAreSentOnResumeOrAheadOfTheNextBatch) {
  startIndexed();
  // Whatever the reason a batch was not taken, its paths must be kept, because the stream has
  // moved past their events and will not report them again.
  for (Reply refusal : {Reply(R"({"paused":true})"), Reply(R"({"error":"database is locked"})"),
                        Reply(R"({"cancelled":true})"), Reply(std::nullopt)}) {
    api.reply("fw_apply_events", refusal);
    push({{"/home/u/a", sf::kMustScanSubDirs, 1}});
    api.reply("fw_apply_events", kScanDone);
    // The owed /home/u/a goes first and stays recursive, although its new event is a plain one;
    // /home/u/b follows. The virtual clock does not move between the two pushes, so it is this
    // batch that carries the owed path, not a timed retry.
    push({{"/home/u/b", 0, 2}, {"/home/u/a", 0, 3}});
    EXPECT_EQ(batchesSent().back(), nlohmann::json::parse(R"([{"path":"/home/u/a","recursive":true},
                                                            {"path":"/home/u/b","recursive":false}])"))
        << refusal.value_or("null");
  }
  // The other way to pay: no new batch arrives, and the resume alone sends the owed path.
  api.reply("fw_apply_events", R"({"paused":true})");
  indexer->setPaused(true);
  push({{"/home/u/c", 0, 4}});
  api.reply("fw_apply_events", kScanDone);
  indexer->setPaused(false);
  run();
  EXPECT_EQ(batchesSent().back(), nlohmann::json::parse(R"([{"path":"/home/u/c","recursive":false}])"));
  // Paid: the next batch carries only its own paths.
  push({{"/home/u/d", 0, 5}});
  EXPECT_EQ(batchesSent().back(), nlohmann::json::parse(R"([{"path":"/home/u/d","recursive":false}])"));
}

TEST_F(IndexerTest, MoreThanTenThousandOwedPathsBecomeOneOwedScan) {
  startIndexed();
  api.reply("fw_apply_events", R"({"paused":true})");
  std::vector<StreamEvent> many;
  // The bound is inclusive, so this makes 10,001 paths, one past ten thousand.
  for (int i = 0; i <= 10000; ++i) many.push_back({"/home/u/f" + std::to_string(i), 0, uint64_t(i + 1)});
  push(many);
  // Going over the limit only changes what is owed; the scan itself waits for the resume.
  EXPECT_EQ(count("fw_scan_roots"), 0u);
  api.reply("fw_apply_events", kScanDone);
  // The user never paused here, only the engine's answer said so, yet this call still pays what is
  // owed.
  indexer->setPaused(false);
  run();
  EXPECT_EQ(count("fw_scan_roots"), 1u);
  push({{"/home/u/next", 0, 20000}});
  // A single path shows that the long list was dropped when the scan took its place, and is not
  // sent along later.
  EXPECT_EQ(batchesSent().back().size(), 1u);
}

// ---- wipe and rebuild --------------------------------------------------------------------

TEST_F(IndexerTest, AfterAWipeNothingRefillsTheIndexUntilARebuild) {
  make().start();
  run();
  // Kept from before the wipe, so that an event can be pushed through a stream that has since been
  // stopped.
  auto& old_roots = rootsStream();
  // Two layers: the optional shows that the callback ran, and the CoreResult inside it whether the
  // wipe succeeded. Both need checking.
  std::optional<CoreResult<WipeResult>> told;
  indexer->wipe([&](CoreResult<WipeResult> w) { told = w; });
  run();
  ASSERT_TRUE(told);
  EXPECT_TRUE(*told);
  EXPECT_EQ(streams.running(), 0u);
  EXPECT_EQ(meta.get("last_scan_complete"), "");
  EXPECT_EQ(indexer->pendingContent(), 0);

  const size_t steps = count("fw_index_content"), scans = count("fw_scan_roots");
  streams.push(old_roots, {{"/home/u/x", 0, 50}});
  SettingsSnapshot rules = settingsWith({kHome});
  rules.includeHidden = true;
  indexer->settingsChanged(rules);
  // A change of rules would normally scan at once; ten minutes also outlasts any back-off, whose
  // longest wait is a minute.
  advance(10min);
  EXPECT_EQ(count("fw_scan_roots"), scans);
  EXPECT_EQ(count("fw_index_content"), steps);
  EXPECT_TRUE(batchesSent().empty());

  told.reset();
  indexer->rebuild([&](CoreResult<WipeResult> w) { told = w; });
  run();
  ASSERT_TRUE(told);
  EXPECT_TRUE(*told);
  EXPECT_EQ(count("fw_scan_roots"), scans + 1);
  EXPECT_EQ(meta.get("fsevents_last_id"), std::to_string(kNowId));
  EXPECT_EQ(streams.running(), 2u);
  EXPECT_EQ(count("fw_index_content"), steps + 1);
}

TEST_F(IndexerTest, ARebuildWhoseWipeFailsReportsItAndScansNothing) {
  make().start();
  run();
  api.reply("fw_wipe", R"({"error":"database is locked"})");
  const size_t scans = count("fw_scan_roots");
  std::optional<CoreResult<WipeResult>> told;
  indexer->rebuild([&](CoreResult<WipeResult> w) { told = w; });
  run();
  // The callback must have run and must carry an error. The unchanged scan count alone would also
  // fit a rebuild that never got as far as the wipe.
  ASSERT_TRUE(told && !*told);
  EXPECT_EQ(description(told->error()), "database is locked");
  EXPECT_EQ(count("fw_scan_roots"), scans);
  EXPECT_EQ(streams.running(), 2u);  // a failed wipe changes nothing
}

// ---- volumes -------------------------------------------------------------------------------

TEST_F(IndexerTest, VolumesJoinAndLeaveTheRootsAndOneThatComesBackIsScannedAgain) {
  make().start();
  run();
  const auto roots_sent = [&] {
    return nlohmann::json::parse(*api.calls("fw_configure").back().args[0])["roots"];
  };
  size_t scans = count("fw_scan_roots");

  // The first flag says whether the volume is online, the second whether it belongs to the roots.
  // The steps below change them one at a time.
  indexer->volumeChanged("/media/usb", true, true);
  run();
  EXPECT_EQ(roots_sent(), nlohmann::json({kHome, "/media/usb"}));
  // The increment inside the check also moves the baseline on, so the next comparison expects no
  // further scan.
  EXPECT_EQ(count("fw_scan_roots"), ++scans);
  EXPECT_EQ(rootsStream().options.roots, (std::vector<std::string>{kHome, "/media/usb"}));

  indexer->volumeChanged("/media/usb", true, true);  // known and online: only the engine's mark
  run();
  EXPECT_EQ(count("fw_scan_roots"), scans);

  // Unplugged: still configured, left out of the streams' roots when they
  // restart, and scanned again when it comes back.
  const size_t configures = count("fw_configure");
  indexer->volumeChanged("/media/usb", false, true);
  SettingsSnapshot rules = settingsWith({kHome});
  rules.includeHidden = true;
  indexer->settingsChanged(rules);
  run();
  EXPECT_EQ(roots_sent(), nlohmann::json({kHome, "/media/usb"}));
  EXPECT_EQ(rootsStream().options.roots, (std::vector<std::string>{kHome}));
  // Taken again because the change of rules just above caused a scan of its own.
  scans = count("fw_scan_roots");
  indexer->volumeChanged("/media/usb", true, true);
  run();
  EXPECT_EQ(count("fw_scan_roots"), scans + 1);
  EXPECT_EQ(rootsStream().options.roots, (std::vector<std::string>{kHome, "/media/usb"}));
  // Coming back costs a scan and a restart of the streams but no new configuration, since the
  // volume never left the roots the engine was given.
  EXPECT_EQ(count("fw_configure"), configures + 1);  // only the settings change

  indexer->volumeChanged("/media/usb", true, false);
  run();
  EXPECT_EQ(roots_sent(), nlohmann::json({kHome}));
  // Counted from the baseline taken while the volume was offline: one scan for its return and one
  // for its leaving the roots.
  EXPECT_EQ(count("fw_scan_roots"), scans + 2);
  // Leaving the roots is not going offline: the last mark the engine got for the volume is still
  // "true".
  EXPECT_EQ(api.calls("fw_set_volume_online").back().args, (FakeEngineApi::Args{"/media/usb", "true"}));
}

TEST_F(IndexerTest, AVolumeThatIsAlsoASettingsRootIsConfiguredOnce) {
  make();
  indexer->volumeChanged(kHome, true, true);
  run();
  EXPECT_EQ(nlohmann::json::parse(*api.calls("fw_configure").back().args[0])["roots"], nlohmann::json({kHome}));
  EXPECT_EQ(count("fw_scan_roots"), 0u);  // not started
}

// ---- mounts -------------------------------------------------------------------------------

TEST_F(IndexerTest, AMountInARootOverOneOrAboveOneIsWatchedAgainThereAndOneElsewhereIsNot) {
  // The second root ends in a slash, yet the paths expected below do not: roots are matched and
  // handed to the stream without it.
  make(settingsWith({kHome, "/srv/data/"}));
  indexer->mountsChanged({"/home/u/disk"});  // before start: the first scan will read it
  run();
  meta.set("last_scan_complete", "2026-02-01T00:00:00Z");
  indexer->start();
  run();
  auto& roots = rootsStream();
  EXPECT_TRUE(roots.rewatched->empty());
  struct Case {
    std::vector<std::string> points;
    std::vector<std::string> rewatched;
  };
  // A mount on or inside a root is watched again at its own path, and one above a root at each
  // root it covers, so "/" gives both. Matching goes by whole path components: /home/user2 and
  // /srv/database merely begin with the same letters as a root and give nothing.
  const Case cases[] = {
      {{"/home/u/disk"}, {"/home/u/disk"}},
      {{"/srv/data"}, {"/srv/data"}},
      {{"/srv", "/srv/data/inner"}, {"/srv/data", "/srv/data/inner"}},
      {{"/"}, {kHome, "/srv/data"}},
      {{"/home/user2", "/media/usb", "/srv/database"}, {}},
  };
  for (const auto& c : cases) {
    roots.rewatched->clear();
    indexer->mountsChanged(c.points);
    run();
    EXPECT_EQ(*roots.rewatched, c.rewatched) << c.points.front();
  }
  EXPECT_TRUE(batchesSent().empty()) << "the stream reports what it watches again";
}

// The mount table names the folder a root that is a link reaches, never the
// root's own path: a mount there is watched again under the root's path.
TEST_F(IndexerTest, AMountInTheFolderARootLinkNamesIsWatchedAgainUnderTheRootsPath) {
  ferrow::testing::TempDir dir;
  // The link is made on the real disk, because neither the scripted engine nor the fake streams
  // hold where it leads.
  const std::string real = dir.mkdir("data/u"), link = dir.join("home-link");
  std::filesystem::create_directory_symlink(real, link);
  make(settingsWith({link}));
  meta.set("last_scan_complete", "2026-02-01T00:00:00Z");
  indexer->start();
  run();
  auto& roots = streams.latestOver(link);
  struct Case {
    std::string point;
    std::string rewatched;
  };
  // With home-link leading to data/u, a mount at data/u/disk becomes home-link/disk, while one on
  // data/u, or on data above it, becomes the link itself. The stream knows the root only by the
  // link's path, so the real path would mean nothing to it.
  for (const Case& c : {Case{real + "/disk", link + "/disk"}, Case{real, link}, Case{dir.join("data"), link}}) {
    roots.rewatched->clear();
    indexer->mountsChanged({c.point});
    run();
    EXPECT_EQ(*roots.rewatched, std::vector<std::string>{c.rewatched}) << c.point;
  }
}

TEST_F(IndexerTest, WithoutARootsStreamAMountIsReadByABatch) {
  // Refuses the roots stream without naming a system limit, so nothing watches the home folder.
  streams.refuseNext(std::nullopt);
  startIndexed();
  indexer->mountsChanged({"/home/u/disk"});
  run();
  // No stream is there to report what the mount brought, so the Indexer sends the mount point
  // itself, as recursive because everything below it is new.
  ASSERT_EQ(batchesSent().size(), 1u);
  EXPECT_EQ(batchesSent()[0], nlohmann::json::parse(R"([{"path":"/home/u/disk","recursive":true}])"));
}

// ---- shutdown ------------------------------------------------------------------------------

TEST_F(IndexerTest, AfterShutdownNothingRunsAndNoStreamDelivers) {
  thermal.value = ThermalState::kCritical;
  make().start();
  run();  // a content step now waits 60 s
  // Something must still be waiting at shutdown, or the ten quiet minutes further down would prove
  // nothing about delayed work.
  ASSERT_EQ(queue.delayed(), 1u);
  auto& roots = rootsStream();
  EXPECT_TRUE(indexer->shutdown());
  EXPECT_EQ(streams.running(), 0u);
  EXPECT_EQ(api.calls("fw_cancel_indexing").size(), 1u);
  // Counts the raw log, including the meta traffic and reply frees that callNames() leaves out, so
  // even a stray write of an event id would show.
  const size_t calls = api.calls().size();
  streams.push(roots, {{"/home/u/late", 0, 99}});
  indexer->settingsChanged(settingsWith({"/elsewhere"}));
  advance(10min);
  EXPECT_EQ(api.calls().size(), calls);
  // Shutting down a second time is allowed and reports success again.
  EXPECT_TRUE(indexer->shutdown());
}

}  // namespace
}  // namespace ferrow::app
