/*
 * Builds trees of small text files for indexing and inspects the resulting database over
 * connections of its own. The database's own integrity checks run first, then counts of rows whose
 * parent row is gone. Findings gather as lines in one string, so one run reports several faults
 * and an empty string means none.
 */
#include "robust/index_check.h"

#include "db/schema.h"

namespace ferrow::testing {

int64_t write_tree(const TempDir& dir, const std::string& root, int dirs, int files_per_dir, const std::string& tag) {
  int64_t entries = 0;
  for (int d = 0; d < dirs; ++d) {
    std::string folder = root + "/group" + std::to_string(d % 8) + "/folder" + std::to_string(d);
    for (int f = 0; f < files_per_dir; ++f) {
      dir.write(folder + "/note" + std::to_string(f) + ".txt",
                tag + " document " + std::to_string(d) + " " + std::to_string(f) + " quarterly report\n");
    }
    entries += files_per_dir + 1;
  }
  // Folders go round the groups by d % 8, so fewer than eight folders make only that many groups.
  // 400 folders of 25 files give 400 * 26 + 8 = 10408 entries.
  entries += dirs < 8 ? dirs : 8;  // the group folders
  return entries;
}

namespace {

// Runs sql and appends "what: message" to out when it fails.
void expect_runs(db::Connection& conn, const std::string& what, const std::string& sql, std::string& out) {
  if (auto s = conn.exec(sql); !s) out += what + ": " + s.error() + "\n";
}

// Problems that SQLite and FTS5 find themselves.
std::string database_problems(const std::string& db_path) {
  auto conn = db::open(db_path);
  if (!conn) return "cannot open: " + conn.error() + "\n";
  std::string out;
  auto stmt = conn->prepare("PRAGMA integrity_check");
  if (!stmt) return "integrity_check: " + stmt.error() + "\n";
  for (;;) {
    auto row = stmt->step();
    if (!row) {
      out += "integrity_check: " + row.error() + "\n";
      break;
    }
    if (!*row) break;
    auto text = stmt->get_text(0);
    if (!text || *text != "ok") out += "integrity_check: " + text.value_or("?") + "\n";
  }
  // Lets go of the finished check's statement before the inserts below use the same connection.
  stmt = db::Stmt();
  // With rank 1 the check also compares the index with its content table.
  expect_runs(*conn, "names", "INSERT INTO names(names, rank) VALUES ('integrity-check', 1)", out);
  // FTS5 takes this command in the form of an insert; it adds no row and fails when the index is
  // corrupt.
  expect_runs(*conn, "bodies", "INSERT INTO bodies(bodies) VALUES ('integrity-check')", out);
  return out;
}

}  // namespace

std::string index_problems(const std::string& db_path) {
  std::string out = database_problems(db_path);
  struct Orphans {
    const char* what;
    const char* sql;
  } orphans[] = {
      {"texts without their file", "SELECT count(*) FROM texts WHERE id NOT IN (SELECT id FROM files)"},
      {"files without their folder", "SELECT count(*) FROM files WHERE dir NOT IN (SELECT id FROM dirs)"},
  };
  for (const auto& [what, sql] : orphans) {
    // A query that fails counts as -1, which is not 0 either, so it is reported too.
    int64_t n = index_count(db_path, sql);
    if (n != 0) out += std::string(what) + ": " + std::to_string(n) + "\n";
  }
  return out;
}

int64_t index_count(const std::string& db_path, const std::string& sql) {
  auto conn = db::open(db_path);
  if (!conn) return -1;
  auto stmt = conn->prepare(sql);
  if (!stmt) return -1;
  auto row = stmt->step();
  // No row at all also gives -1, so pass queries such as count(*) that always yield one.
  if (!row || !*row) return -1;
  return stmt->get_int64(0).value_or(-1);
}

}  // namespace ferrow::testing
