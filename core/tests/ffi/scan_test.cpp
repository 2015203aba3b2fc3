// Full scans and change batches through the header: replies, pause, cancel,
// event lists, and messages passed to the recent errors.
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <regex>

#include <gtest/gtest.h>

#include "ffi/ffi_support.h"
#include "ffi/index_file.h"

namespace ferrow::testing {
namespace {

using nlohmann::json;

// Configures the engine with the tree as its only root.
class ScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(index_.engine(), nullptr);
    std::string reply = index_.configure(json{{"roots", {root_}}}.dump().c_str());
    ASSERT_EQ(reply.find("error"), std::string::npos) << reply;
  }
  // Drops the elapsed time, which differs from run to run, so that the remaining counts can be
  // compared as one object.
  json counts(const std::string& reply) {
    json j = json::parse(reply);
    EXPECT_FALSE(j.contains("error")) << reply;
    j.erase("ms");
    return j;
  }
  // Holds every count a finished scan or batch answers except ms, so a test names just those it
  // expects to differ from zero and still checks the others.
  static json zero_counts(json changes = json::object()) {
    json c = {{"cancelled", false}, {"dirs", 0}, {"errors", 0}, {"files", 0},
              {"removed", 0},       {"renamed", 0}, {"upserted", 0}};
    c.update(changes);
    return c;
  }
  // Leaves out recursive, which an event may omit.
  std::string events_for(std::initializer_list<std::string> paths) const {
    json list = json::array();
    for (const auto& p : paths) list.push_back(json{{"path", p}});
    return list.dump();
  }

  OpenIndex index_;
  // Must stay declared after index_: members are initialized in declaration order, and the tree is
  // built in the folder index_ provides.
  std::string root_ = make_tree(index_.dir());
};

TEST_F(ScanTest, ScanIndexesTheTreeAndAnswersItsCounts) {
  // A pattern, because ms varies; it also fixes the order of the keys. The first scan stores every
  // entry it meets, so upserted is 4 folders + 6 files = 10.
  std::string reply = index_.scan();
  EXPECT_TRUE(std::regex_match(reply, std::regex(R"(\{"cancelled":false,"dirs":4,"errors":0,"files":6,)"
                                                 R"("ms":[0-9.e+-]+,"removed":0,"renamed":0,"upserted":10\})")))
      << reply;
  json stats = index_.stats();
  EXPECT_EQ(stats["files"], 6);
  EXPECT_EQ(stats["dirs"], 5) << "the root's own row too";
  EXPECT_EQ(stats["scan_in_progress"], false);
  EXPECT_EQ(stats["recent_errors"], json::array());

  // The second scan finds 5 files and drops one row. upserted stays 0 because unchanged entries
  // are not written again.
  std::filesystem::remove(root_ + "/café.txt");
  EXPECT_EQ(counts(index_.scan()), zero_counts({{"dirs", 4}, {"files", 5}, {"removed", 1}}));
}

TEST_F(ScanTest, UnreachableRootIsReportedInRecentErrorsAMissingOneIsNot) {
  // A link to itself on the way: the root's status fails with ELOOP.
  std::filesystem::create_symlink("loop", index_.dir().join("loop"));
  const std::string unreachable = index_.dir().join("loop/inner");
  index_.configure(json{{"roots", {root_, unreachable, index_.dir().join("gone")}}}.dump().c_str());
  // The two bad roots add nothing to the counts, not even to errors; the unreachable one shows up
  // only as a message in the statistics.
  EXPECT_EQ(counts(index_.scan()), zero_counts({{"dirs", 4}, {"files", 6}, {"upserted", 10}}));
  EXPECT_EQ(index_.stats()["recent_errors"], json({unreachable + ": not reachable, kept as indexed"}));
}

TEST_F(ScanTest, PausedScansAndBatchesChangeNothing) {
  fw_set_paused(index_.engine(), true);
  EXPECT_EQ(index_.scan(), R"({"paused":true})");
  EXPECT_EQ(index_.apply(events_for({root_}).c_str()), R"({"paused":true})");
  EXPECT_EQ(index_.apply("[{}]"), R"({"error":"events must be a JSON array of {path, recursive}"})")
      << "the list is read before the paused test";
  // Zero files shows that the paused scan and batch stored nothing, beyond answering that they
  // were paused.
  EXPECT_EQ(index_.stats()["files"], 0);

  fw_set_paused(index_.engine(), false);
  EXPECT_EQ(counts(index_.scan())["files"], 6) << "resuming lets the next scan run to the end";
}

TEST_F(ScanTest, CancelBeforeTheCallIsForgotten) {
  // No scan is running at this point, so the request has nothing to stop and must not carry over
  // to the call that follows. The same is tried for a batch below.
  fw_cancel_indexing(index_.engine());
  EXPECT_EQ(counts(index_.scan())["cancelled"], false);
  fw_cancel_indexing(index_.engine());
  EXPECT_EQ(counts(index_.apply(events_for({root_}).c_str()))["cancelled"], false);
  EXPECT_EQ(index_.stats()["files"], 6);
}

TEST_F(ScanTest, AcceptedEventLists) {
  // Indexing first leaves neu.txt as the one entry the cases can add, so the other cases must
  // report no upserts.
  ASSERT_EQ(counts(index_.scan())["files"], 6);
  index_.dir().write("tree/neu.txt", "neu");
  struct Case {
    std::string events;
    json changes;  // against zero counts
  };
  const std::string elsewhere = index_.dir().join("elsewhere");
  // An element is an object or an array of path and optional recursive flag, and an unknown key
  // such as colour is ignored. A file named directly adds nothing to files, while Dokumente is
  // walked and counts itself and one file. Paths outside the root, or gone and never indexed,
  // change nothing.
  const Case cases[] = {
      {"[]", json::object()},
      {" [ ] \n", json::object()},
      {json::array({json{{"path", elsewhere}, {"recursive", true}}}).dump(), json::object()},
      {json::array({json{{"path", root_ + "/neu.txt"}, {"colour", {1, 2}}}}).dump(), {{"upserted", 1}}},
      {json::array({json::array({root_ + "/café.txt"})}).dump(), json::object()},
      {json::array({json::array({root_ + "/Dokumente", false})}).dump(), {{"dirs", 1}, {"files", 1}}},
      {json::array({json{{"path", root_ + "/gone.txt"}, {"recursive", false}}}).dump(), json::object()},
  };
  // The cases share one index and run in order, so neu.txt is stored once and the total ends at 6
  // + 1 = 7.
  for (const auto& c : cases) {
    EXPECT_EQ(counts(index_.apply(c.events.c_str())), zero_counts(c.changes)) << c.events;
  }
  EXPECT_EQ(index_.stats()["files"], 7);
}

TEST_F(ScanTest, UnreadableEventListsApplyNothing) {
  // Put before the faulty element in the mixed cases: if elements were applied as they were read,
  // this one would index the tree and the file count at the end would not be 0.
  const std::string valid = json{{"path", root_}, {"recursive", true}}.dump();
  const std::string cases[] = {
      "",
      "   ",
      "{}",
      "null",
      "[1]",
      "[\"" + root_ + "\"]",
      "[" + valid + ", {\"recursive\":true}]",
      "[" + valid + ", {\"path\":1}]",
      "[" + valid + ", {\"path\":\"/a\",\"recursive\":\"yes\"}]",
      "[" + valid + ", {\"path\":\"/a\",\"recursive\":null}]",
      "[" + valid + ", {\"path\":\"/a\",\"path\":\"/b\"}]",
      "[" + valid + ", [\"/a\",true,1]]",
      "[" + valid + ", []]",
      "[" + valid + ", [1, true]]",
      "[" + valid + "] x",
      "[" + valid + "",
      "\xEF\xBB\xBF[]",
  };
  for (const auto& text : cases) {
    EXPECT_EQ(index_.apply(text.c_str()), R"({"error":"events must be a JSON array of {path, recursive}"})")
        << text;
  }
  EXPECT_EQ(index_.apply(nullptr), R"({"error":"events must be a JSON array of {path, recursive}"})");
  EXPECT_EQ(index_.stats()["files"], 0) << "not even the valid elements before the bad one";
}

TEST_F(ScanTest, DatabaseFailureIsAnsweredAndNoted) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(index_.db_path().c_str(), &db), SQLITE_OK);
  // A trigger is part of the database's schema, so it also acts on the engine's connection after
  // this one is closed. Each insert into files then fails with the text given to RAISE, which is
  // the message the replies must carry.
  ASSERT_EQ(sqlite3_exec(db, "CREATE TRIGGER no_files BEFORE INSERT ON files BEGIN SELECT RAISE(ABORT, 'disk says no'); END;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  EXPECT_EQ(index_.scan(), R"({"error":"disk says no"})");
  EXPECT_EQ(index_.apply(events_for({root_ + "/café.txt"}).c_str()), R"({"error":"disk says no"})");
  json stats = index_.stats();
  // The scan and the batch each add an entry; equal messages are not merged. The flag below must
  // be cleared although the scan ended in a failure.
  EXPECT_EQ(stats["recent_errors"], json({"disk says no", "disk says no"}));
  EXPECT_EQ(stats["scan_in_progress"], false);
}

TEST_F(ScanTest, ConfigurationInForceIsTheOneScanned) {
  // No roots are given here, yet the scan still walks the tree: a key left out keeps its value
  // from SetUp. The extension is written in capitals to show that case does not matter.
  index_.configure(R"({"exclude_extensions":["TXT"],"exclude_names":["Dokumente"]})");
  EXPECT_EQ(counts(index_.scan()), zero_counts({{"dirs", 2}, {"files", 2}, {"upserted", 4}}));
  index_.reopen();
  EXPECT_EQ(counts(index_.scan())["files"], 2) << "the stored configuration is read at opening";
}

// A root that holds the index's folder: neither a change batch nor a walk
// stores the index's own files, and an index an older build filled with them
// loses them when it is opened (a damaged index kept aside is one of them).
// The folder is reached by its real path while the engine was given a link
// to it. Other files of the folder, and files of
// the same names elsewhere, are found.
TEST(IndexFiles, NeverFoundInARootThatHoldsThem) {
  TempDir tmp;
  // Resolved first, because the temporary folder may itself lie behind a link and the paths
  // compared below are the real ones.
  const std::string root = std::filesystem::canonical(tmp.path()).string();
  const std::string real = root + "/real";
  std::filesystem::create_directory(real);
  std::filesystem::create_directory_symlink(real, root + "/link");
  tmp.write("real/notes.txt");
  tmp.write("elsewhere/index.sqlite");
  const std::string db_path = root + "/link/index.sqlite";
  // Owning the engine here closes it even when an ASSERT leaves the test early, and before tmp is
  // destroyed, since locals go in reverse order.
  std::unique_ptr<FwEngine, decltype(&fw_engine_close)> engine(fw_engine_open(db_path.c_str()), &fw_engine_close);
  ASSERT_NE(engine, nullptr);
  // Without a log file on disk, the event that names it below would prove nothing.
  ASSERT_TRUE(std::filesystem::exists(real + "/index.sqlite-wal"));
  tmp.write("real/index.sqlite-journal");  // as SQLite writes it where the log cannot be used
  tmp.write("real/index.sqlite.damaged");  // as a wipe of a damaged index keeps it
  take(fw_configure(engine.get(), json{{"roots", {root}}, {"cpu_target_percent", 100}}.dump().c_str()));
  // Sorted, so that the comparisons do not depend on how the search ranks its hits.
  auto found = [&](const char* query) {
    std::vector<std::string> paths;
    const json answer = take_json(fw_search_names(engine.get(), query, 200, 0));
    for (const json& hit : answer["results"]) paths.push_back(hit["path"]);
    std::sort(paths.begin(), paths.end());
    return paths;
  };
  const std::string elsewhere = root + "/elsewhere/index.sqlite";

  // Tries both ways in: a recursive walk of the folder and an event naming the log file itself.
  // The file under elsewhere is not covered by this batch, so it is found only after the full
  // scan.
  json batch = json::array({json{{"path", real}, {"recursive", true}}, json{{"path", real + "/index.sqlite-wal"}}});
  take(fw_apply_events(engine.get(), batch.dump().c_str()));
  EXPECT_EQ(found("index.sqlite"), std::vector<std::string>{});
  EXPECT_EQ(found("notes"), std::vector<std::string>{real + "/notes.txt"});

  take(fw_scan_roots(engine.get()));
  EXPECT_EQ(found("index.sqlite"), std::vector<std::string>{elsewhere});

  engine.reset();
  std::string rows;
  // These rows stand for what an older index could hold. dev and ino are set to 1 instead of the
  // files' real numbers, so the rows have to be recognized by folder and name.
  for (const char* name : {"index.sqlite", "index.sqlite-wal", "index.sqlite-shm"}) {
    rows += "INSERT INTO files(dir, name, ext, is_dir, size, mtime, dev, ino) VALUES ((SELECT id FROM dirs WHERE "
            "path = '" + real + "'), '" + name + "', '', 0, 1, 1, 1, 1);";
  }
  sql(db_path, rows);
  // Three inserted rows plus the one under elsewhere make 4. The pattern would also match the
  // journal and the damaged copy, so the count shows that the scan stored neither.
  EXPECT_EQ(scalar(db_path, "SELECT count(*) FROM files WHERE name LIKE 'index.sqlite%'"), 4);
  // Opening alone must remove the rows; no scan runs between here and the search.
  engine.reset(fw_engine_open(db_path.c_str()));
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(found("index.sqlite"), std::vector<std::string>{elsewhere});
  EXPECT_EQ(take_json(fw_stats(engine.get()))["recent_errors"], json::array());
}

// The index's files reached by a way in that names none of their paths: a
// bind mount of their folder inside a root, or (as here, needing no mount)
// hard links to them. Known by device and inode, they are stored by neither a
// walk nor a batch, and rows an older build stored of them go at opening.
TEST(IndexFiles, KnownByTheirInodesWhateverPathReachesThem) {
  TempDir tmp;
  const std::string base = std::filesystem::canonical(tmp.path()).string();
  const std::string root = base + "/root";
  const std::string bound = root + "/boundidx";
  std::filesystem::create_directories(bound);
  tmp.write("root/boundidx/notes.txt");
  // The database lies outside the root, so no path inside the root leads to its folder by name.
  const std::string db_path = base + "/data/Ferrow/index.sqlite";
  std::unique_ptr<FwEngine, decltype(&fw_engine_close)> engine(fw_engine_open(db_path.c_str()), &fw_engine_close);
  ASSERT_NE(engine, nullptr);
  // Linked while the engine is open, when the log and shared memory files exist; create_hard_link
  // throws if its source is missing.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::filesystem::create_hard_link(db_path + suffix, bound + "/index.sqlite" + suffix);
  }
  take(fw_configure(engine.get(), json{{"roots", {root}}, {"cpu_target_percent", 100}}.dump().c_str()));
  auto found = [&](const char* query) {
    std::vector<std::string> paths;
    const json answer = take_json(fw_search_names(engine.get(), query, 200, 0));
    for (const json& hit : answer["results"]) paths.push_back(hit["path"]);
    return paths;
  };

  take(fw_scan_roots(engine.get()));
  EXPECT_EQ(found("index.sqlite"), std::vector<std::string>{});
  EXPECT_EQ(found("notes"), std::vector<std::string>{bound + "/notes.txt"});
  // Names the folder and two of the links directly, so neither the walk nor a single event may let
  // them in.
  json batch = json::array({json{{"path", bound}, {"recursive", true}}, json{{"path", bound + "/index.sqlite-wal"}},
                            json{{"path", bound + "/index.sqlite"}}});
  take(fw_apply_events(engine.get(), batch.dump().c_str()));
  EXPECT_EQ(found("index.sqlite"), std::vector<std::string>{});

  engine.reset();
  struct stat st{};
  // The hard link shares device and inode with the database, so the numbers read here are those a
  // row for the link would hold. They are cast to int64_t because SQLite integers are signed
  // 64-bit values.
  ASSERT_EQ(::stat(db_path.c_str(), &st), 0);
  sql(db_path, "INSERT INTO files(dir, name, ext, is_dir, size, mtime, dev, ino) VALUES ((SELECT id FROM dirs WHERE "
               "path = '" + bound + "'), 'index.sqlite', 'sqlite', 0, 1, 1, " +
               std::to_string(static_cast<int64_t>(st.st_dev)) + ", " + std::to_string(static_cast<int64_t>(st.st_ino)) +
               ");");
  engine.reset(fw_engine_open(db_path.c_str()));
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(found("index.sqlite"), std::vector<std::string>{});
  // The clean-up at opening takes only the matching row; its neighbour in the same folder stays.
  EXPECT_EQ(found("notes"), std::vector<std::string>{bound + "/notes.txt"});
  EXPECT_EQ(take_json(fw_stats(engine.get()))["recent_errors"], json::array());
}

}  // namespace
}  // namespace ferrow::testing
