/*
 * Runs the SQLite wrapper against real database files. For each test the fixture opens a new file
 * in a temporary directory and creates table t, whose column x has no declared type, so SQLite
 * stores bound values unconverted. The tests share only conn_ and cover statement reuse, typed
 * reads, rollback and error texts. The storage fault test first provokes genuine SQLite errors,
 * then runs a table of fixed messages through storage_fault.
 */
#include "db/sqlite.h"

#include <sqlite3.h>

#include <cstdio>

#include <gtest/gtest.h>

#include "db/schema.h"
#include "db/storage_fault.h"
#include "support/temp_dir.h"

namespace ferrow::db {
namespace {

class SqliteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto c = open(tmp_.join("t.sqlite"));
    ASSERT_TRUE(c) << c.error();
    conn_.emplace(std::move(*c));
    ASSERT_TRUE(conn_->exec("CREATE TABLE t(x)"));
  }
  // Declared before conn_, so it is destroyed after it: the connection goes away while the
  // directory object still exists.
  testing::TempDir tmp_;
  // Empty until SetUp has opened the file. Tests dereference it unchecked, because a failed ASSERT
  // in SetUp keeps the test body from running.
  std::optional<Connection> conn_;
};

TEST_F(SqliteTest, CachedStatementsAreResetWhenReturned) {
  ASSERT_TRUE(conn_->exec("INSERT INTO t VALUES (1), (2)"));
  sqlite3_stmt* raw = nullptr;
  {
    auto s = conn_->prepare_cached("SELECT x FROM t");
    ASSERT_TRUE(s);
    ASSERT_TRUE((*s)->step().value());  // stop after one row: a read is still open
    raw = (*s)->handle();
    EXPECT_TRUE(sqlite3_stmt_busy(raw));
  }
  // The handle may still be used here because the cache holds the statement; a finalized one would
  // leave raw dangling.
  EXPECT_FALSE(sqlite3_stmt_busy(raw));
  EXPECT_EQ(conn_->cache().size(), 1u);
  auto again = conn_->prepare_cached("SELECT x FROM t");
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)->handle(), raw);  // the same statement came back
  // Handing a statement out takes it off the cache, so two users never step the same one.
  EXPECT_EQ(conn_->cache().size(), 0u);
}

TEST_F(SqliteTest, CacheKeepsTheSixteenMostRecent) {
  // Each statement returns to the cache as its iteration ends. With room for 16, texts 0 to 3 are
  // pushed out and 4 to 19 stay.
  for (int i = 0; i < 20; ++i) {
    auto s = conn_->prepare_cached("SELECT " + std::to_string(i));
    ASSERT_TRUE(s);
  }
  EXPECT_EQ(conn_->cache().size(), kStatementCacheCapacity);
  EXPECT_TRUE(conn_->cache().take("SELECT 0").empty());
  EXPECT_EQ(conn_->cache().take("SELECT 19").size(), 1u);
}

TEST_F(SqliteTest, BindingsAndCheckedReads) {
  auto ins = conn_->prepare("INSERT INTO t VALUES (?1)");
  ASSERT_TRUE(ins);
  // SQLite binds a null data pointer as NULL whatever the length, so an empty value is where a
  // blob could turn into NULL.
  ASSERT_TRUE(ins->bind_blob(1, ""));
  ASSERT_TRUE(ins->run());
  auto sel = conn_->prepare("SELECT x, typeof(x) FROM t");
  ASSERT_TRUE(sel && sel->step().value());
  EXPECT_EQ(sel->column_text(1), "blob");  // an empty blob is not NULL
  EXPECT_EQ(sel->get_blob(0).value(), "");
  // SQLite's own column functions would convert the blob silently; the checked getters report the
  // type mismatch instead.
  EXPECT_FALSE(sel->get_int64(0));
  EXPECT_FALSE(sel->get_text(0));
}

TEST_F(SqliteTest, TransactionRollsBackUnlessCommitted) {
  {
    auto tx = Transaction::begin(*conn_);
    ASSERT_TRUE(tx);
    ASSERT_TRUE(conn_->exec("INSERT INTO t VALUES (1)"));
  }
  EXPECT_FALSE(conn_->in_transaction());
  {
    auto tx = Transaction::begin(*conn_);
    ASSERT_TRUE(tx);
    ASSERT_TRUE(conn_->exec("INSERT INTO t VALUES (2)"));
    ASSERT_TRUE(tx->commit());
  }
  auto sel = conn_->prepare("SELECT group_concat(x) FROM t");
  ASSERT_TRUE(sel && sel->step().value());
  // Had the first insert survived its scope, this would read "1,2".
  EXPECT_EQ(sel->column_text(0), "2");
}

TEST_F(SqliteTest, ErrorsCarryTheDatabaseMessage) {
  auto bad = conn_->prepare("SELECT nope FROM t");
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().find("no such column"), std::string::npos) << bad.error();
  EXPECT_FALSE(conn_->exec("SELEKT 1"));
}

// The messages SQLite really gives for a full index and for a file that is
// not an index name their fault; a message about anything else names none.
TEST_F(SqliteTest, FullAndForeignFilesAreStorageFaults) {
  ASSERT_TRUE(conn_->exec("PRAGMA max_page_count = 8"));
  Status filled;
  // Stops at the first refused insert; the bound of 100 only ends the loop if the page limit has
  // no effect.
  for (int i = 0; i < 100 && filled; ++i) filled = conn_->exec("INSERT INTO t VALUES (zeroblob(4000))");
  ASSERT_FALSE(filled);
  EXPECT_EQ(storage_fault(filled.error()), StorageFault::kFull) << filled.error();
  EXPECT_EQ(storage_fault("/home/a/b.txt: " + filled.error()), StorageFault::kFull);

  const std::string foreign = tmp_.join("foreign.sqlite");
  std::FILE* f = std::fopen(foreign.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  // SQLite takes an empty file for a new database, so the text must outgrow the 100-byte header:
  // 64 times 40 bytes is 2560.
  for (int i = 0; i < 64; ++i) std::fputs("not an index, just words of a document. ", f);
  std::fclose(f);
  auto opened = open(foreign);  // opening reads nothing yet; the first statement does
  Status read = opened ? opened->exec("SELECT count(*) FROM sqlite_master") : Status(fail(opened.error()));
  ASSERT_FALSE(read);
  EXPECT_EQ(storage_fault(read.error()), StorageFault::kDamaged) << read.error();

  // Two rows carry a fault phrase inside a path, so finding the phrase anywhere in the message is
  // not enough to name a fault.
  const std::pair<std::string, std::optional<StorageFault>> kMessages[] = {
      {"disk I/O error", StorageFault::kIo},
      {"database disk image is malformed", StorageFault::kDamaged},
      {"malformed database schema (files_pending) - no such table: main.files", StorageFault::kDamaged},
      {"/x/y: malformed database schema (t)", StorageFault::kDamaged},
      {"/home/u/.local/share/Ferrow: No space left on device (os error 28)", StorageFault::kFull},
      {"/home/u/.local/share/Ferrow: Disk quota exceeded (os error 122)", StorageFault::kFull},
      {"/home/u/.local/share/Ferrow: Input/output error (os error 5)", StorageFault::kIo},
      {"/home/u/.local/share/Ferrow: Permission denied (os error 13)", std::nullopt},
      {"/home/u/.local/share/Ferrow: Read-only file system (os error 30)", std::nullopt},
      {"no such table: files", std::nullopt},
      {"/home/a/database or disk is full/x: Permission denied (os error 13)", std::nullopt},
      {"/home/a/malformed database schema (x).txt: No such file or directory (os error 2)", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [message, fault] : kMessages) EXPECT_EQ(storage_fault(message), fault) << message;
}

TEST(SqliteVersion, IsNewEnough) {
  EXPECT_TRUE(check_sqlite_version());
  // The number is major * 1000000 + minor * 1000 + patch, so 3043000 means 3.43.0.
  EXPECT_GE(sqlite3_libversion_number(), 3043000);
}

}  // namespace
}  // namespace ferrow::db
