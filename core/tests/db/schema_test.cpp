/*
 * Checks that migrating an SQLite index creates its tables, indexes and triggers, rebuilds
 * outdated databases and leaves current ones alone, and tests the helpers for metadata, counts,
 * folder ids, content states and number parsing. The fixture opens a database in a temporary
 * folder; database tests then add rows with plain SQL and read single values back. Opening and
 * migrating are separate steps, so a test can put a database into a chosen state before it
 * migrates again.
 */
#include "db/schema.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace ferrow::db {
namespace {

class SchemaTest : public ::testing::Test {
 protected:
  Connection open_index() {
    auto c = open(tmp_.join("index.sqlite"));
    EXPECT_TRUE(c) << (c ? "" : c.error());
    return std::move(*c);
  }
  Connection migrated() {
    Connection c = open_index();
    auto m = migrate(c);
    EXPECT_TRUE(m) << (m ? "" : m.error());
    return c;
  }
  // The SQL must yield at least one row. An error and an empty result both become false in
  // value_or, so either one fails the test and prints the statement.
  static int64_t scalar(Connection& c, const std::string& sql) {
    auto s = c.prepare(sql);
    EXPECT_TRUE(s) << (s ? "" : s.error());
    EXPECT_TRUE(s->step().value_or(false)) << sql;
    return s->column_int64(0);
  }
  // ASSERT_TRUE returns from the function it stands in, so this helper has to return void. A
  // failure leaves only the helper; the calling test goes on.
  static void exec(Connection& c, const std::string& sql) {
    auto r = c.exec(sql);
    ASSERT_TRUE(r) << sql << ": " << r.error();
  }
  // Keeps two outcomes apart: a failed read is reported as a test failure, while a missing key
  // gives nullopt without one. Comparing with nullopt therefore checks for a missing key.
  static std::optional<std::string> meta(Connection& c, std::string_view key) {
    auto v = meta_get(c, key);
    EXPECT_TRUE(v) << (v ? "" : v.error());
    return v ? *v : std::nullopt;
  }
  // Inserts a files row in the root folder and returns its id.
  static int64_t insert_file(Connection& c, const std::string& name, int is_dir = 0, int state = 0) {
    // The files row looks up its folder's id by path, so the folder must exist first. OR IGNORE
    // lets later calls pass when it is already there.
    exec(c, "INSERT OR IGNORE INTO dirs(path) VALUES ('/')");
    // The name is pasted between single quotes, so it must not contain one. Size, mtime, dev and
    // ino are 1 in every row; rows differ only in name, folder flag and state.
    exec(c, "INSERT INTO files(dir, name, ext, is_dir, size, mtime, dev, ino, content_state) VALUES ("
            "(SELECT id FROM dirs WHERE path = '/'), '" + name + "', '', " + std::to_string(is_dir) + ", 1, 1, 1, 1, " +
            std::to_string(state) + ")");
    // SQLite restores this value when a trigger ends, so inserts made by triggers on files do not
    // replace the id of the new files row.
    return c.last_insert_rowid();
  }
  // Ranges from 0 to 4: a migration of an empty index makes files_name and files_ino, and the
  // other two join them once there are rows.
  static int64_t lookup_indexes(Connection& c) {
    return scalar(c,
                  "SELECT count(*) FROM sqlite_schema "
                  "WHERE name IN ('files_name', 'files_ino', 'files_name_covering', 'files_recent')");
  }
  // The double quotes make FTS5 read the word as a string, not as query syntax. Matching ignores
  // case: "quarterly" finds "Quarterly Report.pdf".
  static int64_t trigram_hits(Connection& c, const std::string& word) {
    return scalar(c, "SELECT count(*) FROM names WHERE names MATCH '\"" + word + "\"'");
  }

  testing::TempDir tmp_;
};

TEST_F(SchemaTest, NewDatabaseIsCreatedWithEverything) {
  Connection c = migrated();
  for (const char* name : {"meta", "dirs", "files", "texts", "names", "bodies", "bodies_vocab", "files_name",
                           "files_ino", "files_pending", "files_ai", "files_ad", "files_au"}) {
    EXPECT_EQ(scalar(c, std::string("SELECT count(*) FROM sqlite_schema WHERE name = '") + name + "'"), 1) << name;
  }
  EXPECT_EQ(lookup_indexes(c), 2);  // the rest come with the first full scan
  EXPECT_EQ(meta(c, kMetaSchemaVersion), "3");
  EXPECT_EQ(scalar(c, "PRAGMA busy_timeout"), 5000);
  // A negative cache size is in KiB, so this is about 16 MB whatever the page size. Like the
  // timeout, synchronous and temp_store settings, it belongs to the connection and not to the
  // file, so it must be read through the connection under test.
  EXPECT_EQ(scalar(c, "PRAGMA cache_size"), -16000);
  EXPECT_EQ(scalar(c, "PRAGMA synchronous"), 1);  // NORMAL
  EXPECT_EQ(scalar(c, "PRAGMA temp_store"), 2);   // MEMORY
  // The journal mode is text, which scalar() cannot return.
  auto mode = c.prepare("PRAGMA journal_mode");
  ASSERT_TRUE(mode && mode->step().value_or(false));
  EXPECT_EQ(mode->column_text(0), "wal");
}

TEST_F(SchemaTest, MigratingACurrentDatabaseChangesNothing) {
  Connection c = migrated();
  ASSERT_TRUE(meta_set(c, kMetaConfig, "{\"roots\":[]}"));
  ASSERT_TRUE(meta_set(c, kMetaScanGen, "7"));
  insert_file(c, "kept.txt");
  ASSERT_TRUE(migrate(c));
  ASSERT_TRUE(migrate(c));
  // The config alone would prove nothing, since a rebuild keeps it too. The scan generation and
  // the files row would be lost in a rebuild, so they show that none took place.
  EXPECT_EQ(meta(c, kMetaConfig), "{\"roots\":[]}");
  EXPECT_EQ(meta(c, kMetaScanGen), "7");
  EXPECT_EQ(scalar(c, "SELECT count(*) FROM files"), 1);
}

TEST_F(SchemaTest, LookupIndexesComeWithRows) {
  Connection c = migrated();
  ASSERT_TRUE(add_lookup_indexes(c));
  // With no files rows all four go, including the two that a migration makes; true reports that
  // they were dropped.
  EXPECT_EQ(drop_lookup_indexes_when_empty(c).value(), true);
  EXPECT_EQ(lookup_indexes(c), 0);
  ASSERT_TRUE(migrate(c));
  EXPECT_EQ(lookup_indexes(c), 2);
  // An index holding rows gains them at its opening (made before them, or
  // left by a first scan that did not finish), and keeps them.
  insert_file(c, "kept.txt");
  // Earlier definitions, replaced by files_recent and files_name_covering.
  ASSERT_TRUE(c.exec("CREATE INDEX files_mtime ON files(mtime)"));
  ASSERT_TRUE(c.exec("CREATE INDEX files_name_rows ON files(name, dir, is_dir, size, mtime)"));
  ASSERT_TRUE(migrate(c));
  EXPECT_EQ(lookup_indexes(c), 4);
  EXPECT_EQ(scalar(c, "SELECT count(*) FROM sqlite_schema WHERE name IN ('files_mtime', 'files_name_rows')"), 0);
  // A single row is enough to turn the drop into a no-op that returns false.
  EXPECT_EQ(drop_lookup_indexes_when_empty(c).value(), false);
  EXPECT_EQ(lookup_indexes(c), 4);
  EXPECT_EQ(meta(c, kMetaSchemaVersion), "3");
  EXPECT_EQ(scalar(c, "SELECT count(*) FROM files"), 1);
}

// A content batch takes the newest few pending files: read from the head of
// an index, not sorted out of the whole queue, which at half a million
// pending files took longer than a batch's time budget.
TEST_F(SchemaTest, NewestPendingFilesAreReadWithoutSortingTheQueue) {
  Connection c = migrated();
  insert_file(c, "a.txt");
  ASSERT_TRUE(add_queue_index(c));
  auto plan = c.prepare(
      "EXPLAIN QUERY PLAN SELECT f.id, (CASE d.path WHEN '/' THEN '' ELSE d.path END || '/' || f.name), f.size, "
      "f.mtime FROM files f JOIN dirs d ON d.id = f.dir WHERE f.content_state = 0 ORDER BY f.mtime DESC LIMIT 50");
  ASSERT_TRUE(plan) << plan.error();
  std::string steps;
  while (plan->step().value_or(false)) steps += std::string(plan->column_text(3)) + "\n";
  // Column 3 of EXPLAIN QUERY PLAN holds the readable step. SQLite names a sort there as a
  // temporary B-tree for ORDER BY, so the absence of those words means the index already delivers
  // the order.
  EXPECT_NE(steps.find("files_pending_recent"), std::string::npos) << steps;
  EXPECT_EQ(steps.find("ORDER BY"), std::string::npos) << steps;
}

TEST_F(SchemaTest, OldOrUnreadableVersionsAreRebuiltKeepingTheConfig) {
  // "2" and "-3" are numbers below 3. The others are missing or fail the strict parse: spaces are
  // refused, and the last value is too large for 64 bits, so it counts as unreadable and not as a
  // newer version.
  const std::optional<std::string> versions[] = {std::nullopt, "2", "word", "", " 3", "3 ", "-3", "99999999999999999999"};
  for (const auto& version : versions) {
    SCOPED_TRACE(version.value_or("(missing)"));
    testing::TempDir dir;
    auto c = open(dir.join("old.sqlite"));
    ASSERT_TRUE(c);
    ASSERT_TRUE(migrate(*c));
    insert_file(*c, "gone.txt");
    for (auto key : {kMetaScanGen, kMetaLastFullScan, kMetaLastScanComplete, kMetaEventsLastId}) {
      ASSERT_TRUE(meta_set(*c, key, "x"));
    }
    ASSERT_TRUE(meta_set(*c, kMetaConfig, "cfg"));
    if (version) {
      ASSERT_TRUE(meta_set(*c, kMetaSchemaVersion, *version));
    } else {
      exec(*c, "DELETE FROM meta WHERE key = 'schema_version'");
    }
    ASSERT_TRUE(migrate(*c));
    EXPECT_EQ(scalar(*c, "SELECT count(*) FROM files"), 0);
    // The two rows left are the config and the new version; the four scan and event keys set above
    // are gone.
    EXPECT_EQ(scalar(*c, "SELECT count(*) FROM meta"), 2);
    EXPECT_EQ(meta(*c, kMetaConfig), "cfg");
    EXPECT_EQ(meta(*c, kMetaSchemaVersion), "3");
    EXPECT_EQ(scalar(*c, "SELECT count(*) FROM sqlite_schema WHERE name = 'bodies_vocab'"), 1);
  }
}

TEST_F(SchemaTest, CurrentVersionsInOtherSpellingsAreKept) {
  // "+3" and "03" both parse to 3 and "4" is above it, so nothing is rebuilt. The stored spelling
  // must stay as it was, not be rewritten as "3".
  for (const char* version : {"+3", "03", "4"}) {
    SCOPED_TRACE(version);
    testing::TempDir dir;
    auto c = open(dir.join("v.sqlite"));
    ASSERT_TRUE(c && migrate(*c));
    insert_file(*c, "kept.txt");
    ASSERT_TRUE(meta_set(*c, kMetaSchemaVersion, version));
    ASSERT_TRUE(migrate(*c));
    EXPECT_EQ(scalar(*c, "SELECT count(*) FROM files"), 1);
    EXPECT_EQ(meta(*c, kMetaSchemaVersion), version);
  }
}

TEST_F(SchemaTest, MetaTableWithoutFilesIsMigrated) {
  // A database that holds only a meta table: created before the index tables.
  Connection c = open_index();
  // No version row is written, so the migration meets a missing version and missing index tables
  // at once, and still has to carry the config over.
  exec(c, "CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT); INSERT INTO meta VALUES ('config', 'c')");
  ASSERT_TRUE(migrate(c));
  EXPECT_EQ(meta(c, kMetaConfig), "c");
  EXPECT_EQ(meta(c, kMetaSchemaVersion), "3");
  EXPECT_EQ(scalar(c, "SELECT count(*) FROM files"), 0);
}

TEST_F(SchemaTest, TriggersKeepNamesBodiesAndTextsInStep) {
  Connection c = migrated();
  int64_t id = insert_file(c, "Quarterly Report.pdf");
  exec(c, "INSERT INTO bodies(rowid, body) VALUES (" + std::to_string(id) + ", 'revenue grew')");
  exec(c, "INSERT INTO texts(id, z) VALUES (" + std::to_string(id) + ", x'00')");
  EXPECT_EQ(trigram_hits(c, "quarterly"), 1);

  // An update that leaves the name alone must neither lose the row's entry in names nor add a
  // second one.
  exec(c, "UPDATE files SET size = 9, content_state = 1, dir = dir WHERE id = " + std::to_string(id));
  EXPECT_EQ(trigram_hits(c, "quarterly"), 1);

  exec(c, "UPDATE files SET name = 'Annual Summary.pdf' WHERE id = " + std::to_string(id));
  EXPECT_EQ(trigram_hits(c, "quarterly"), 0);
  EXPECT_EQ(trigram_hits(c, "summary"), 1);

  // One delete on files has to clear names, bodies and texts, which share its id.
  exec(c, "DELETE FROM files WHERE id = " + std::to_string(id));
  EXPECT_EQ(trigram_hits(c, "summary"), 0);
  EXPECT_EQ(scalar(c, "SELECT count(*) FROM bodies WHERE bodies MATCH 'revenue'"), 0);
  EXPECT_EQ(scalar(c, "SELECT count(*) FROM texts"), 0);
}

TEST_F(SchemaTest, NamesDifferingOnlyInCaseAreTwoRows) {
  Connection c = migrated();
  insert_file(c, "Notes.txt");
  insert_file(c, "notes.txt");
  // Plain equality on name ignores case, so both rows match; COLLATE BINARY overrides that for one
  // comparison and finds one.
  EXPECT_EQ(scalar(c, "SELECT count(*) FROM files WHERE name = 'NOTES.TXT'"), 2);
  EXPECT_EQ(scalar(c, "SELECT count(*) FROM files WHERE name = 'notes.txt' COLLATE BINARY"), 1);
}

TEST_F(SchemaTest, Counts) {
  Connection c = migrated();
  EXPECT_EQ(counts(c).value(), Counts{});
  insert_file(c, "a.txt", 0, kPending);
  insert_file(c, "b.txt", 0, kIndexed);
  insert_file(c, "c.bin", 0, kSkipped);
  insert_file(c, "d.txt", 0, kError);
  insert_file(c, "e.txt", 0, kCloudOnly);
  insert_file(c, "f.txt", 0, kTooLarge);
  insert_file(c, "g.txt", 0, 9);  // an unknown code counts in no state
  insert_file(c, "Deck.key", 1, kIndexed);
  insert_file(c, "folder", 1, kSkipped);
  // States are counted over files and folders alike: indexed is 2 from b.txt and the folder
  // Deck.key. The five states add up to 6 of the 9 rows; c.bin, folder and g.txt appear only in
  // files or dirs.
  Counts want{.files = 7, .dirs = 2, .pending = 1, .indexed = 2, .errors = 1, .cloud_only = 1, .too_large = 1};
  EXPECT_EQ(counts(c).value(), want);
}

TEST_F(SchemaTest, MetaGetAndSet) {
  Connection c = migrated();
  EXPECT_EQ(meta(c, "never"), std::nullopt);
  ASSERT_TRUE(meta_set(c, "k", "one"));
  ASSERT_TRUE(meta_set(c, "k", "two"));
  EXPECT_EQ(meta(c, "k"), "two");
  // An empty value is stored as it is and stays distinct from a missing key.
  ASSERT_TRUE(meta_set(c, "k", ""));
  EXPECT_EQ(meta(c, "k"), "");
  exec(c, "INSERT INTO meta VALUES ('n', NULL), ('b', x'01')");
  EXPECT_FALSE(meta_get(c, "n"));  // the core always stores text
  EXPECT_FALSE(meta_get(c, "b"));
}

TEST_F(SchemaTest, DirIdComparesBytes) {
  Connection c = migrated();
  exec(c, "INSERT INTO dirs(path) VALUES ('/Users/u')");
  auto id = dir_id(c, "/Users/u");
  ASSERT_TRUE(id && *id);
  // Neither case nor a trailing slash is evened out, so callers must pass the path exactly as
  // stored.
  EXPECT_EQ(dir_id(c, "/users/u").value(), std::nullopt);
  EXPECT_EQ(dir_id(c, "/Users/u/").value(), std::nullopt);
  EXPECT_EQ(dir_id(c, "/Users/u").value(), *id);  // again, through the cached statement
}

TEST_F(SchemaTest, OpenFailures) {
  // The explicit length of 8 keeps the zero byte and the "b" after it. Read as a C string, the
  // path would end at "/tmp/a" and name another file, so open must refuse it.
  EXPECT_FALSE(open(std::string("/tmp/a\0b", 8)));
  EXPECT_FALSE(open(tmp_.join("missing-folder/index.sqlite")));
  tmp_.write("file", "x");
  EXPECT_FALSE(open(tmp_.join("file/index.sqlite")));
}

TEST(InitialContentState, ByNameAndKind) {
  // Extensions match in any case, but a whole name such as Makefile must match exactly. A folder
  // is pending only when its extension marks a document package, so a folder called notes.txt is
  // skipped.
  struct {
    const char* name;
    bool is_dir;
    ContentState state;
  } cases[] = {
      {"Report.Pages", true, kPending}, {"Slides.key", true, kPending}, {"folder", true, kSkipped},
      {"notes.txt", true, kSkipped},    {"notes.txt", false, kPending}, {"Notes.TXT", false, kPending},
      {"photo.jpg", false, kSkipped},   {"Makefile", false, kPending},  {"makefile", false, kSkipped},
      {".bashrc", false, kSkipped},     {"Deck.key", false, kPending},
  };
  for (const auto& c : cases) EXPECT_EQ(initial_content_state(c.name, c.is_dir), c.state) << c.name;
}

TEST(ParseI64, StrictDecimal) {
  EXPECT_EQ(parse_i64("3"), 3);
  EXPECT_EQ(parse_i64("+3"), 3);
  EXPECT_EQ(parse_i64("-3"), -3);
  EXPECT_EQ(parse_i64("007"), 7);
  EXPECT_EQ(parse_i64("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(parse_i64("-9223372036854775808"), INT64_MIN);
  // One sign at most, then digits only. 9223372036854775808 is one above the maximum and is
  // refused, not clamped, though the same digits after a minus are the valid minimum.
  for (const char* bad : {"", "+", "-", "+-1", "++1", " 1", "1 ", "1.0", "0x1", "9223372036854775808", "word"}) {
    EXPECT_EQ(parse_i64(bad), std::nullopt) << bad;
  }
}

TEST(NowSecs, IsAfter2020) { EXPECT_GT(now_secs(), 1577836800); }

}  // namespace
}  // namespace ferrow::db
