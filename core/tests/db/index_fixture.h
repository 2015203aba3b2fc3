// A migrated index in a fresh temporary folder, with small SQL helpers.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include "db/schema.h"
#include "db/sqlite.h"
#include "support/temp_dir.h"

namespace ferrow::db {

class IndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto c = open(tmp_.join("index.sqlite"));
    ASSERT_TRUE(c) << c.error();
    conn_.emplace(std::move(*c));
    auto m = migrate(*conn_);
    ASSERT_TRUE(m) << m.error();
  }

  Connection& conn() { return *conn_; }

  void exec(const std::string& sql) {
    auto r = conn_->exec(sql);
    ASSERT_TRUE(r) << sql << ": " << r.error();
  }

  int64_t scalar(const std::string& sql) {
    auto s = conn_->prepare(sql);
    EXPECT_TRUE(s) << sql << ": " << (s ? "" : s.error());
    if (!s) return -1;
    EXPECT_TRUE(s->step().value_or(false)) << sql;
    return s->column_int64(0);
  }

  // The first column of every row, as text.
  std::vector<std::string> column(const std::string& sql) {
    std::vector<std::string> out;
    auto s = conn_->prepare(sql);
    EXPECT_TRUE(s) << sql << ": " << (s ? "" : s.error());
    if (!s) return out;
    while (s->step().value_or(false)) out.emplace_back(s->column_text(0));
    return out;
  }

  // Full paths of every files row, sorted.
  std::vector<std::string> indexed_paths() {
    return column(
        "SELECT (CASE d.path WHEN '/' THEN '' ELSE d.path END || '/' || f.name) AS p "
        "FROM files f JOIN dirs d ON d.id = f.dir ORDER BY p");
  }

  // A statement left unfinished keeps a read snapshot open, which keeps the
  // write-ahead log from being reset.
  bool any_statement_busy() {
    for (sqlite3_stmt* s = sqlite3_next_stmt(conn_->handle(), nullptr); s; s = sqlite3_next_stmt(conn_->handle(), s)) {
      if (sqlite3_stmt_busy(s)) return true;
    }
    return false;
  }

  testing::TempDir tmp_;
  std::optional<Connection> conn_;
};

}  // namespace ferrow::db
