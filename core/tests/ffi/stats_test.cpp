// Statistics, meta values, wipe and offline volumes.
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "ffi/ffi_support.h"
#include "ffi/index_file.h"

namespace ferrow::testing {
namespace {

using nlohmann::json;

// Rows in one folder: (name, is_dir, content_state).
void add_rows(const std::string& db_path, const std::vector<std::tuple<std::string, int, int>>& rows) {
  // Names are pasted into the SQL as they stand, so they must hold no single quote. OR IGNORE lets
  // a second call for the same database reuse the '/r' folder.
  std::string batch = "INSERT OR IGNORE INTO dirs(path) VALUES ('/r');";
  for (const auto& [name, is_dir, state] : rows) {
    batch += "INSERT INTO files(dir, name, ext, is_dir, size, mtime, dev, ino, content_state) VALUES ("
             "(SELECT id FROM dirs WHERE path = '/r'), '" + name + "', '', " + std::to_string(is_dir) +
             ", 1, 1, 1, 1, " + std::to_string(state) + ");";
  }
  sql(db_path, batch);
}

// The given top-level keys, in the order they occur in the text.
std::vector<std::string> key_order(const std::string& text, std::vector<std::string> keys) {
  // The quotes and the colon are part of the search, so "errors" is not found inside
  // "recent_errors". A key that does not occur gives npos and sorts last.
  std::sort(keys.begin(), keys.end(), [&](const std::string& a, const std::string& b) {
    return text.find('"' + a + "\":") < text.find('"' + b + "\":");
  });
  return keys;
}

TEST(Stats, FreshIndex) {
  // HOME has to be set before the index opens, because the default root and the Trash exclusion
  // checked below are built from it.
  ScopedEnv home("HOME", "/home/u");
  OpenIndex index;
  std::string text = take(fw_stats(index.engine()));
  const std::vector<std::string> keys = {"apps",  "cloud_only", "content_indexed", "content_pending",
                                         "db_bytes", "dirs", "errors", "exclusions", "files", "offline_volumes",
                                         "recent_errors", "roots", "scan_in_progress", "too_large"};
  json stats = json::parse(text);
  // The number of keys is checked apart from their order, since key_order looks only at the keys
  // it is given and would miss an extra one.
  EXPECT_EQ(stats.size(), keys.size());
  // Sorting starts from the reverse order, so the expected order can come only from the positions
  // in the text.
  std::vector<std::string> reversed(keys.rbegin(), keys.rend());
  EXPECT_EQ(key_order(text, reversed), keys);
  for (const char* count : {"apps", "cloud_only", "content_indexed", "content_pending", "dirs", "errors", "files",
                            "too_large"}) {
    EXPECT_EQ(stats[count], 0) << count;
  }
  EXPECT_EQ(stats["roots"], json({"/home/u"}));
  EXPECT_EQ(stats["exclusions"],
            json({"/bin", "/boot", "/dev", "/home/u/.local/share/Trash", "/lib", "/lib64", "/proc", "/run", "/sbin",
                  "/snap", "/sys", "/usr"}));
  EXPECT_EQ(stats["recent_errors"], json::array());
  EXPECT_EQ(stats["offline_volumes"], json::array());
  EXPECT_EQ(stats["scan_in_progress"], false);

  // db_bytes covers the main file plus its write-ahead log and shared-memory file; one that does
  // not exist adds nothing. No write may come between taking the statistics and this sum.
  uint64_t on_disk = 0;
  for (const char* suffix : {"", "-wal", "-shm"}) {
    struct stat st{};
    if (::stat((index.db_path() + suffix).c_str(), &st) == 0) on_disk += static_cast<uint64_t>(st.st_size);
  }
  EXPECT_GT(on_disk, 0u);
  EXPECT_EQ(stats["db_bytes"], on_disk);
}

TEST(Stats, CountsByKindAndContentState) {
  OpenIndex index;
  // The numbers below follow from these rows. Pending is 3 (a.txt, b.txt and the folder
  // Plan.pages) and indexed is 2 (c.pdf and the folder Talk.key), so content counts take in
  // folders too. States 2 and 9 (d.bin, sub, h.doc) enter no content count, yet their rows still
  // count as files or dirs.
  add_rows(index.db_path(), {{"a.txt", 0, 0}, {"b.txt", 0, 0}, {"c.pdf", 0, 1}, {"d.bin", 0, 2}, {"e.doc", 0, 3},
                             {"f.doc", 0, 4}, {"g.doc", 0, 5}, {"h.doc", 0, 9}, {"sub", 1, 2}, {"Talk.key", 1, 1},
                             {"Plan.pages", 1, 0}});
  json stats = index.stats();
  EXPECT_EQ(stats["files"], 8);
  // This counts the rows with is_dir 1 (sub, Talk.key, Plan.pages), not the rows of the dirs
  // table, where add_rows puts only '/r'.
  EXPECT_EQ(stats["dirs"], 3);
  EXPECT_EQ(stats["content_pending"], 3);
  EXPECT_EQ(stats["content_indexed"], 2);
  EXPECT_EQ(stats["errors"], 1);
  EXPECT_EQ(stats["cloud_only"], 1);
  EXPECT_EQ(stats["too_large"], 1);
}

// Counts that cannot be read are an error, never an index that looks empty.
TEST(Stats, CountsThatCannotBeReadAreAnError) {
  OpenIndex index;
  add_rows(index.db_path(), {{"a.txt", 0, 0}});
  // With the table renamed, the engine's read of file_counts fails, and SQLite's own message must
  // come back as the whole reply.
  sql(index.db_path(), "ALTER TABLE file_counts RENAME TO counts_gone;");
  EXPECT_EQ(take(fw_stats(index.engine())), R"({"error":"no such table: file_counts"})");
}

// The seven counts as counting the table gives them.
json counted(const std::string& db_path) {
  json out;
  // These conditions define what each count means. Only "files" and "dirs" look at is_dir; the
  // other five go by content_state alone, so an indexed package counts under both "dirs" and
  // "content_indexed".
  const std::pair<const char*, const char*> counts[] = {
      {"files", "is_dir != 1"},        {"dirs", "is_dir = 1"},  {"content_pending", "content_state = 0"},
      {"content_indexed", "content_state = 1"}, {"errors", "content_state = 3"},
      {"cloud_only", "content_state = 4"},      {"too_large", "content_state = 5"},
  };
  for (const auto& [key, where] : counts) {
    out[key] = scalar(db_path, std::string("SELECT count(*) FROM files WHERE ") + where);
  }
  return out;
}

json counts_of(const json& stats) {
  // Cuts the reply down to the keys that counted() produces, so the two objects can be compared
  // whole. The keys must be present, because operator[] on a const json does not add a missing
  // one.
  json out;
  for (const char* key : {"files", "dirs", "content_pending", "content_indexed", "errors", "cloud_only", "too_large"}) {
    out[key] = stats[key];
  }
  return out;
}

using StatsOfATree = TreeIndexTest;

// Every way the engine writes the index, one after another, with the
// statistics checked against the table after each.
TEST_F(StatsOfATree, CountsFollowEveryWriter) {
  // A limit of 100 bytes is what puts the 200 bytes of long.txt among the too large files.
  index.configure(R"({"max_content_file_bytes":100})");
  make_tree(index.dir());
  index.dir().write("tree/Talk.key/Index.zip", "not a zip");  // a package whose text is read
  index.dir().write("tree/broken.docx", "not a zip");           // an error
  index.dir().write("tree/long.txt", std::string(200, 'x'));    // too large
  auto content = [&] {
    // The work happens in the loop condition: each round runs one batch until nothing remains. The
    // cap of ten rounds ends the loop even if the remaining count never reaches 0.
    for (int i = 0; i < 10 && take_json(fw_index_content(index.engine(), 50, 60'000))["remaining"] != 0; ++i) {
    }
  };
  auto event = [&](const std::string& path) {
    const json events = json::array({{{"path", path}, {"recursive", true}}});
    index.apply(events.dump().c_str());
  };
  // The order matters, as each step works on the tree and index the earlier ones left: "subtree
  // removed" deletes the Docs folder that "folder moved" created, and the last scan fills an index
  // that the wipe emptied.
  const std::vector<std::pair<const char*, std::function<void()>>> steps = {
      {"first scan", [&] { index.scan(); }},
      {"content batches", content},
      {"rescan", [&] {
         index.dir().write("tree/café.txt", "changed, so pending again");
         std::filesystem::remove(tree + "/data.bin");
         index.dir().write("tree/new.md", "# new");
         index.scan();
       }},
      {"folder moved", [&] {
         // A move is reported as two events, one for the old path, where nothing is left, and one
         // for the new path.
         std::filesystem::rename(tree + "/Dokumente", tree + "/Docs");
         event(tree + "/Dokumente");
         event(tree + "/Docs");
       }},
      {"folder turned into a file", [&] {
         // The folder has to go first, since a file cannot be written where a folder of the same
         // name stands.
         std::filesystem::remove_all(tree + "/日本語");
         index.dir().write("tree/日本語", "now a file");
         event(tree + "/日本語");
       }},
      {"subtree removed", [&] {
         std::filesystem::remove_all(tree + "/Docs");
         event(tree + "/Docs");
       }},
      {"content batches again", content},
      {"wipe", [&] { take(fw_wipe(index.engine())); }},
      {"scan after the wipe", [&] { index.scan(); }},
  };
  json after_content;
  for (const auto& [name, step] : steps) {
    step();
    const json stats = index.stats();
    EXPECT_EQ(counts_of(stats), counted(index.db_path())) << name;
    // Kept from this step because later ones change the counts and the wipe clears them. The name
    // is turned into a std::string because == on two char pointers would compare addresses.
    if (std::string(name) == "content batches") after_content = stats;
  }
  // Not a comparison of zeros: every kind of count took part.
  for (const char* key : {"files", "dirs", "content_indexed", "errors", "too_large"}) {
    EXPECT_GT(after_content[key], 0) << key;
  }
}

TEST(Meta, ValuesRoundTrip) {
  OpenIndex index;
  // A key that was never set reads as null, while one set to an empty text reads as "" further
  // down; the two must stay distinct. Setting a key again replaces its value, so 42 follows 41.
  EXPECT_EQ(index.meta_get("fsevents_last_id"), R"({"value":null})");
  EXPECT_EQ(index.meta_set("fsevents_last_id", "41"), R"({"ok":true})");
  EXPECT_EQ(index.meta_set("fsevents_last_id", "42"), R"({"ok":true})");
  EXPECT_EQ(index.meta_get("fsevents_last_id"), R"({"value":"42"})");
  EXPECT_EQ(index.meta_set("last_scan_complete", ""), R"({"ok":true})");
  EXPECT_EQ(index.meta_get("last_scan_complete"), R"({"value":""})");
  EXPECT_EQ(index.meta_get("schema_version"), R"({"value":"3"})");
}

TEST(Meta, DatabaseFailureIsTheEnvelope) {
  OpenIndex index;
  // The trigger makes the engine's insert fail with a known message. Reading is not affected, so
  // the second call can show that nothing was stored.
  sql(index.db_path(), "CREATE TRIGGER no_insert BEFORE INSERT ON meta BEGIN SELECT RAISE(ABORT, 'no new keys'); END;");
  EXPECT_EQ(index.meta_set("new", "v"), R"({"error":"no new keys"})");
  EXPECT_EQ(index.meta_get("new"), R"({"value":null})");
}

TEST(Wipe, EmptiesTheIndexAndKeepsConfigurationAndState) {
  OpenIndex index;
  index.configure(R"({"roots":["/r"]})");
  // Gives the list of offline volumes an entry, so that finding it unchanged after the wipe means
  // something.
  fw_set_volume_online(index.engine(), "/media/usb", false);
  add_rows(index.db_path(), {{"report.txt", 0, 1}, {"notes", 1, 2}});
  // Fills the text and search tables and the meta keys directly, so each check after the wipe has
  // something that must be gone or kept.
  sql(index.db_path(),
      "INSERT INTO texts(id, z) SELECT id, x'00' FROM files;"
      "INSERT INTO bodies(rowid, body) SELECT id, 'budget words' FROM files;"
      "INSERT INTO meta(key, value) VALUES ('last_full_scan', '1'), ('scan_gen', '2'), ('fsevents_last_id', '3'),"
      " ('last_scan_complete', '2024-01-01T00:00:00Z'), ('app_key', 'kept');");
  json before = index.stats();

  EXPECT_EQ(take(fw_wipe(index.engine())), R"({"ok":true})");

  json after = index.stats();
  for (const char* count : {"cloud_only", "content_indexed", "content_pending", "dirs", "errors", "files",
                            "too_large"}) {
    EXPECT_EQ(after[count], 0) << count;
  }
  for (const char* kept : {"roots", "exclusions", "apps", "offline_volumes", "recent_errors"}) {
    EXPECT_EQ(after[kept], before[kept]) << kept;
  }
  // These four keys go with the rows they describe, while schema_version, config and app_key stay.
  for (const char* key : {"last_full_scan", "scan_gen", "fsevents_last_id", "last_scan_complete"}) {
    EXPECT_EQ(index.meta_get(key), R"({"value":null})") << key;
  }
  EXPECT_EQ(index.meta_get("schema_version"), R"({"value":"3"})");
  EXPECT_EQ(index.meta_get("app_key"), R"({"value":"kept"})");
  EXPECT_NE(index.meta_get("config").find("/r"), std::string::npos);
  // Asks the tables themselves, as the statistics would not show search entries, texts or folder
  // rows left behind.
  for (const char* query : {"SELECT count(*) FROM names WHERE names MATCH 'rep'",
                            "SELECT count(*) FROM bodies WHERE bodies MATCH 'budget'", "SELECT count(*) FROM texts",
                            "SELECT count(*) FROM dirs"}) {
    EXPECT_EQ(scalar(index.db_path(), query), 0) << query;
  }

  EXPECT_EQ(take(fw_wipe(index.engine())), R"({"ok":true})") << "an empty index wipes too";
}

// The statistics show the space given back as soon as the wipe answers, not
// when the engine closes: the write-ahead log holds the vacuumed copy until
// it is checkpointed.
TEST(Wipe, GivesTheSpaceBackAtOnce) {
  OpenIndex index;
  // The file rows name folder 1 outright, so '/r' must be the first row in dirs. The texts are
  // random bytes, 5000 rows of 1000 each.
  sql(index.db_path(),
      "INSERT INTO dirs(path) VALUES ('/r');"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
      "INSERT INTO files(dir, name, ext, is_dir, size, mtime, dev, ino, content_state) "
      "SELECT 1, 'file ' || i, '', 0, 1, 1, 1, i, 1 FROM n;"
      "INSERT INTO texts(id, z) SELECT id, randomblob(1000) FROM files;");
  const uint64_t before = index.stats()["db_bytes"];
  // The texts alone come to 5000 * 1000 = 5,000,000 bytes, so the total with its overhead lies
  // above that. Without this check, the comparison with a tenth could pass or fail for want of
  // data.
  ASSERT_GT(before, 5'000'000u);
  EXPECT_EQ(take(fw_wipe(index.engine())), R"({"ok":true})");
  EXPECT_LT(index.stats()["db_bytes"].get<uint64_t>(), before / 10);
}

TEST(Wipe, FailingStatementEndsTheBatch) {
  OpenIndex index;
  add_rows(index.db_path(), {{"a.txt", 0, 0}});
  index.meta_set("scan_gen", "5");
  // Aborts the wipe at the first file row it tries to delete. The meta key and the row count then
  // show that the failed wipe left both as they were.
  sql(index.db_path(), "CREATE TRIGGER keep_files BEFORE DELETE ON files BEGIN SELECT RAISE(ABORT, 'kept'); END;");
  EXPECT_EQ(take(fw_wipe(index.engine())), R"({"error":"kept"})");
  EXPECT_EQ(index.meta_get("scan_gen"), R"({"value":"5"})");
  EXPECT_EQ(index.stats()["files"], 1);
}

TEST(Volumes, OfflineListSequences) {
  struct Step {
    const char* path;  // null: a null pointer
    bool online;
  };
  struct Case {
    std::vector<Step> steps;
    std::vector<std::string> offline;
  };
  // Trailing slashes are cut before paths are compared, so "/Volumes/X/" and "/Volumes/X" are one
  // volume and "///" becomes the empty path. Marking a listed volume offline again moves it to the
  // end: A, B, A gives B, A. Case counts, a null path changes nothing, and so does bringing an
  // unlisted volume online.
  const Case cases[] = {
      {{{"/Volumes/X/", false}, {"/Volumes/X", false}}, {"/Volumes/X"}},
      {{{"/Volumes/X/", false}, {"/Volumes/X", true}}, {}},
      {{{"/Volumes/A", false}, {"/Volumes/B", false}}, {"/Volumes/A", "/Volumes/B"}},
      {{{"/Volumes/A", false}, {"/Volumes/B", false}, {"/Volumes/A//", false}}, {"/Volumes/B", "/Volumes/A"}},
      {{{"/Volumes/B", true}}, {}},
      {{{"///", false}}, {""}},
      {{{"/media/Über Disk/", false}, {"/media/über disk", true}}, {"/media/Über Disk"}},
      {{{"/media/a", false}, {nullptr, true}, {nullptr, false}}, {"/media/a"}},
  };
  for (const auto& c : cases) {
    // Each case needs its own index, because the offline list builds up from call to call.
    OpenIndex index;
    for (const auto& step : c.steps) fw_set_volume_online(index.engine(), step.path, step.online);
    EXPECT_EQ(index.stats()["offline_volumes"], json(c.offline)) << json(c.offline).dump();
  }
}

}  // namespace
}  // namespace ferrow::testing
