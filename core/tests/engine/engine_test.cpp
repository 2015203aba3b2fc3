#include "engine/engine.h"

#include "db/schema.h"
#include "db/search_content.h"
#include "db/search_names.h"
#include "db/storage_fault.h"
#include "query.h"

#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "support/engine.h"

namespace ferrow::engine {
namespace {

using nlohmann::json;

std::vector<std::string> numbered(int from, int to) {
  std::vector<std::string> out;
  for (int i = from; i <= to; ++i) out.push_back("message " + std::to_string(i));
  return out;
}

// The system would read the path only up to the NUL: no folder of that
// shorter name is made.
TEST(EngineOpen, RefusesAPathHoldingNul) {
  testing::TempDir dir;
  auto engine = Engine::open(dir.join("made") + std::string("\0/index.sqlite", 14));
  EXPECT_FALSE(engine);
  EXPECT_FALSE(std::filesystem::exists(dir.join("made")));
}

// A caller told the index's disk is full waits for space instead of
// blaming the file it was working on.
TEST(ErrorReply, NamesAStorageFaultBesideTheMessage) {
  EXPECT_EQ(error_reply("/d/a.txt: database or disk is full"),
            json({{"error", "/d/a.txt: database or disk is full"}, {"fault", "disk_full"}}));
  EXPECT_EQ(error_reply("file is not a database"), json({{"error", "file is not a database"}, {"fault", "damaged"}}));
  EXPECT_EQ(error_reply("no such table: files"), json({{"error", "no such table: files"}}));
}

TEST(RecentErrors, KeepExactlyTheLastHundredInArrivalOrder) {
  testing::TempDir dir;
  auto engine = testing::open_engine(dir);
  engine->note_errors(numbered(1, 150));
  EXPECT_EQ(engine->stats()["recent_errors"], json(numbered(51, 150)));
  engine->note_errors("message 151");
  EXPECT_EQ(engine->stats()["recent_errors"], json(numbered(52, 151)));
}

// Counts to n in SQL; long enough for the progress handler to run many times.
Result<int64_t> count_to(db::Connection& conn, int n) {
  auto stmt = conn.prepare("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < " +
                           std::to_string(n) + ") SELECT count(*) FROM c");
  if (!stmt) return fail(stmt.error());
  auto row = stmt->step();
  if (!row) return fail(row.error());
  return stmt->get_int64(0);
}

TEST(InterruptAbove, InterruptsOnlyWhenTheGenerationRisesAboveTheCaptured) {
  testing::TempDir dir;
  auto conn = db::open(dir.join("x.sqlite"));
  ASSERT_TRUE(conn);
  std::atomic<uint64_t> generation{5};
  {
    InterruptAbove guard(*conn, &generation, 5);
    EXPECT_EQ(count_to(*conn, 100000).value_or(-1), 100000) << "equal generations do not interrupt";
    generation = 6;
    auto r = count_to(*conn, 100000);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("interrupt"), std::string::npos) << r.error();
    EXPECT_FALSE(count_to(*conn, 100000)) << "still installed";
  }
  EXPECT_EQ(count_to(*conn, 100000).value_or(-1), 100000) << "removed with the guard; the connection still works";
  {
    InterruptAbove no_generation(*conn, nullptr, 0);
    EXPECT_EQ(count_to(*conn, 100000).value_or(-1), 100000);
  }
}

TEST(WithReader, ReadersAreQueryOnlyAndReturnToThePool) {
  testing::TempDir dir;
  auto engine = testing::open_engine(dir);
  EXPECT_EQ(engine->idle_readers(), 0u);
  auto write = engine->with_reader(std::nullopt, [](db::Connection& c) { return c.exec("CREATE TABLE t(x)"); });
  ASSERT_FALSE(write);
  EXPECT_NE(write.error().find("readonly"), std::string::npos) << write.error();
  EXPECT_EQ(engine->idle_readers(), 1u) << "a failed work gives its reader back";
  auto read = engine->with_reader(std::nullopt, [](db::Connection& c) { return count_to(c, 3); });
  EXPECT_EQ(read.value_or(-1), 3);
  EXPECT_EQ(engine->idle_readers(), 1u) << "the idle reader was reused";
}

TEST(WithReader, ReaderThatCannotBeOpenedIsAnErrorAndWorkDoesNotRun) {
  testing::TempDir dir;
  auto engine = testing::open_engine(dir);
  std::string db = dir.join("index/index.sqlite");
  for (const char* suffix : {"", "-wal", "-shm"}) ::unlink((db + suffix).c_str());
  std::filesystem::create_directory(db);  // what is there now is no database
  bool ran = false;
  auto r = engine->with_reader(std::nullopt, [&](db::Connection&) -> Result<int> {
    ran = true;
    return 1;
  });
  EXPECT_FALSE(r);
  EXPECT_FALSE(ran);
  EXPECT_EQ(engine->idle_readers(), 0u);
  EXPECT_TRUE(engine->stats().contains("error")) << "no counts at all, rather than zeros";
}

}  // namespace
}  // namespace ferrow::engine

namespace ferrow::engine {
namespace {

Result<std::string> meta_value(db::Connection& c, std::string_view key) {
  auto value = db::meta_get(c, key);
  if (!value) return fail(value.error());
  return value->value_or("(none)");
}

// A wipe that sets a damaged index aside while a search holds a reader: the
// search reads on in the old file; its reader is closed when it comes back,
// never lent again; and closing it leaves the log of the new file, which has
// the same name, alone.
TEST(SetAside, ReaderLentMeanwhileIsDroppedWhenItComesBack) {
  testing::TempDir dir;
  auto engine = testing::open_engine(dir);
  const std::string db_path = dir.join("index/index.sqlite");
  ASSERT_EQ(engine->meta_set("mark", "old"), json({{"ok", true}}));
  (void)engine->with_reader(std::nullopt, [](db::Connection&) -> Status { return fail(std::string(db::kMalformed)); });
  ASSERT_EQ(engine->meta_get("mark"), json({{"error", db::kMalformed}, {"fault", "damaged"}}));

  json wiped;
  auto lent = engine->with_reader(std::nullopt, [&](db::Connection& c) -> Result<std::string> {
    wiped = engine->wipe();
    if (auto s = c.exec("SELECT 1"); !s) return fail(s.error());
    (void)engine->meta_set("mark", "new");
    return meta_value(c, "mark");
  });
  EXPECT_EQ(wiped, json({{"ok", true}, {"set_aside", db_path + ".damaged"}}));
  EXPECT_EQ(lent.value_or(lent.error()), "old");
  EXPECT_EQ(engine->idle_readers(), 0u);
  auto now = engine->with_reader(std::nullopt, [](db::Connection& c) { return meta_value(c, "mark"); });
  EXPECT_EQ(now.value_or(now.error()), "new");
  EXPECT_EQ(engine->meta_get("mark"), json({{"value", "new"}}));
}

TEST(SetAside, RefusesAPathHoldingNulOrNamingAFolder) {
  testing::TempDir dir;
  EXPECT_FALSE(set_aside_index(dir.write("a") + std::string("\0b", 2)));
  EXPECT_TRUE(std::filesystem::exists(dir.join("a")));
  EXPECT_FALSE(set_aside_index(dir.path()));
  EXPECT_TRUE(probe_index(dir.join("x") + std::string("\0y", 2)).contains("error"));
  EXPECT_FALSE(std::filesystem::exists(dir.join("x")));
}

}  // namespace
}  // namespace ferrow::engine

namespace ferrow::engine {
namespace {

// Commits on another connection while a lent reader prepares statements:
// each time one that does `action` on `table` is prepared, the next of
// `changes`, round and round, at most `fires` times.
struct CommitMeanwhile {
  db::Connection* other;
  int action;
  std::string table;
  std::vector<std::string> changes;
  int fires;
  int fired = 0;

  static int on_prepare(void* self, int action, const char* table, const char*, const char*, const char*) {
    auto* hook = static_cast<CommitMeanwhile*>(self);
    if (action == hook->action && table != nullptr && table == hook->table && hook->fired < hook->fires) {
      EXPECT_TRUE(hook->other->exec(hook->changes[hook->fired++ % hook->changes.size()]));
    }
    return SQLITE_OK;
  }
};

// An engine over three indexed documents that hold "memo", and a second
// connection to its index.
struct MemoIndex {
  testing::TempDir dir;
  std::unique_ptr<Engine> engine;
  std::optional<db::Connection> other;

  MemoIndex() {
    for (int i = 0; i < 3; ++i) dir.write("tree/memo " + std::to_string(i) + ".txt", "memo words");
    engine = testing::open_engine(dir);
    if (!engine) return;
    engine->configure({{"roots", json::array({dir.join("tree")})}, {"cpu_target_percent", 100u}});
    EXPECT_FALSE(engine->scan_roots().contains("error"));
    EXPECT_EQ(engine->index_content(50, 60000)["remaining"], 0);
    auto conn = db::open(dir.join("index/index.sqlite"));
    if (conn) other.emplace(std::move(*conn));
  }

  // The hits of a search run on a lent reader while hook commits.
  template <class Search>
  Result<size_t> hits_while(CommitMeanwhile& hook, Search search) {
    return engine->with_reader(1, [&](db::Connection& conn) -> Result<size_t> {
      sqlite3_set_authorizer(conn.handle(), CommitMeanwhile::on_prepare, &hook);
      auto found = search(conn, query::parse("memo"));
      sqlite3_set_authorizer(conn.handle(), nullptr, nullptr);
      if (!found) return fail(found.error());
      return found->hits.size();
    });
  }
};

// A full scan into an empty index drops its lookup indexes and builds them
// again, one after another, so the schema changes again and again while
// searches run. A search that connects a full-text table meanwhile must not
// read the schema of one moment and the table's own settings of another.
TEST(WithReader, ContentSearchAnswersWhileTheSchemaChanges) {
  MemoIndex index;
  ASSERT_TRUE(index.engine && index.other);
  CommitMeanwhile hook{&*index.other, SQLITE_READ, "bodies_config",
                       {"CREATE INDEX meanwhile ON files(size)", "DROP INDEX meanwhile"}, 200};
  auto hits = index.hits_while(hook, [](db::Connection& conn, const query::Query& q) {
    return db::search_content(conn, q, 10, {});
  });
  EXPECT_EQ(hits.value_or(0), 3u) << (hits ? "" : hits.error());
  EXPECT_GT(hook.fired, 0);
}

// A change batch or a wipe may delete folders after a search read the rows
// of their files: it still resolves their paths, and the next search sees
// them gone.
TEST(WithReader, NameSearchResolvesThePathsOfTheRowsItRead) {
  MemoIndex index;
  ASSERT_TRUE(index.engine && index.other);
  CommitMeanwhile hook{&*index.other, SQLITE_READ, "dirs", {"DELETE FROM dirs"}, 1};
  auto hits = index.hits_while(hook, [](db::Connection& conn, const query::Query& q) {
    return db::search_names(conn, q, 10, {});
  });
  EXPECT_EQ(hits.value_or(0), 3u) << (hits ? "" : hits.error());
  EXPECT_EQ(hook.fired, 1);
  auto folders = index.engine->with_reader(1, [](db::Connection& conn) -> Result<int64_t> {
    auto stmt = conn.prepare("SELECT count(*) FROM dirs");
    if (!stmt) return fail(stmt.error());
    if (auto row = stmt->step(); !row) return fail(row.error());
    return stmt->column_int64(0);
  });
  EXPECT_EQ(folders.value_or(-1), 0);
}

}  // namespace
}  // namespace ferrow::engine
