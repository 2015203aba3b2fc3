// SQL on an index file through a connection of the test's own, beside the
// engine: to set up rows and failures, and to read what the engine stored.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

namespace ferrow::testing {

inline void sql(const std::string& db_path, const std::string& batch) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(db_path.c_str(), &db), SQLITE_OK);
  char* err = nullptr;
  int rc = sqlite3_exec(db, batch.c_str(), nullptr, nullptr, &err);
  EXPECT_EQ(rc, SQLITE_OK) << (err ? err : "") << "\n" << batch;
  sqlite3_free(err);
  sqlite3_close(db);
}

// The first column of the first row as an integer; -1 when there is none.
inline int64_t scalar(const std::string& db_path, const std::string& query) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(db_path.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  int64_t n = -1;
  if (sqlite3_prepare_v2(db, query.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
    n = sqlite3_column_int64(stmt, 0);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return n;
}

}  // namespace ferrow::testing
