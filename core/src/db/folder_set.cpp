/*
 * Builds sets of directory and file ids for a relative folder filter and lets SQL statements test
 * membership in them. The latest directory set stays with the connection, keyed by needle and
 * database version, and its file ids are added to that same shared object when first asked for. A
 * set reaches SQL as a bound pointer, which the SQL function reads back under the same type name.
 */
#include "db/folder_set.h"

#include <sqlite3.h>

#include <algorithm>
#include <utility>

#include "db/filter_sql.h"

namespace ferrow::db {

namespace {

// Binding and reading must name the same pointer type: SQLite hands back null on a mismatch, and
// in_id_set would then answer 0 for every id. SQLite also expects the string to stay valid, as a
// literal does.
constexpr const char* kIdSetPointer = "ferrow-id-set";

// Changes whenever the database may have changed: another connection
// committed (data_version) or this one changed rows (total changes).
struct DataVersion {
  int64_t committed = -1;
  int64_t own_changes = -1;
  bool operator==(const DataVersion&) const = default;
};

Result<DataVersion> data_version(Connection& conn) {
  auto stmt = conn.prepare_cached("PRAGMA data_version");
  if (!stmt) return fail(stmt.error());
  auto row = (*stmt)->step();
  if (!row) return fail(row.error());
  if (!*row) return fail("PRAGMA data_version returned no row");
  return DataVersion{(*stmt)->column_int64(0), sqlite3_total_changes64(conn.handle())};
}

// The last set a connection built.
struct KeptFolderSet {
  std::string needle;
  DataVersion version;
  std::shared_ptr<FolderSet> set;
};

Result<std::shared_ptr<FolderSet>> build(Connection& conn, std::string_view needle) {
  // folder_holds is 1 for the set, 2 where only the SQL clause keeps a path.
  auto stmt = conn.prepare_cached("SELECT id, folder_holds(path, ?1) FROM dirs WHERE folder_holds(path, ?1)");
  if (!stmt) return fail(stmt.error());
  if (auto b = (*stmt)->bind_text(1, needle); !b) return fail(b.error());
  auto set = std::make_shared<FolderSet>();
  std::vector<int64_t> ids;
  for (;;) {
    auto row = (*stmt)->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    if ((*stmt)->column_int64(1) == 1) {
      ids.push_back((*stmt)->column_int64(0));  // a row id: always an integer
    } else {
      set->bytes_only = true;
    }
  }
  // The query promises no order, but IdSet takes its first element as the lowest id and may search
  // the list by halves.
  std::sort(ids.begin(), ids.end());
  set->dirs = IdSet(std::move(ids));
  return set;
}

}  // namespace

IdSet::IdSet(std::vector<int64_t> sorted) : sorted_(std::move(sorted)) {
  if (sorted_.empty()) return;
  first_ = sorted_.front();
  // Ids 5 and 70 give a span of 65 and so two words, with 70 stored as bit 1 of the second. A span
  // of kMaxBits or more leaves bits_ empty, which tells contains to search the list instead.
  const uint64_t span = offset(sorted_.back());
  if (span >= kMaxBits) return;
  bits_.resize(span / 64 + 1);
  for (int64_t id : sorted_) bits_[offset(id) / 64] |= uint64_t{1} << (offset(id) % 64);
}

bool IdSet::contains(int64_t id) const {
  if (bits_.empty()) return std::binary_search(sorted_.begin(), sorted_.end(), id);
  const uint64_t at = offset(id);
  // The subtraction in offset is unsigned and wraps for an id below first_: the smallest int64
  // against a first_ of the largest would land on offset 1. The comparison with first_ rules that
  // out, and the size test must precede the read of the word.
  return id >= first_ && at / 64 < bits_.size() && (bits_[at / 64] >> (at % 64) & 1) != 0;
}

Status bind_id_set(Stmt& stmt, const char* parameter, const IdSet& set) {
  const int index = sqlite3_bind_parameter_index(stmt.handle(), parameter);
  if (index == 0) return fail(std::string("no parameter ") + parameter);
  // SQLite keeps the pointer only while it stays bound; it never frees it.
  if (sqlite3_bind_pointer(stmt.handle(), index, const_cast<IdSet*>(&set), kIdSetPointer, nullptr) != SQLITE_OK) {
    return fail(std::string(sqlite3_errmsg(sqlite3_db_handle(stmt.handle()))));
  }
  return {};
}

Status bind_around_id_set(Stmt& stmt, const SqlValues& values, const char* parameter, const IdSet& set) {
  if (auto b = bind_id_set(stmt, parameter, set); !b) return b;
  const int skipped = sqlite3_bind_parameter_index(stmt.handle(), parameter);
  int index = 1;
  for (const SqlValue& v : values) {
    // The set's own parameter takes no value from the list: if it is number 2, two values go to
    // parameters 1 and 3.
    if (index == skipped) ++index;
    if (auto b = bind_values(stmt, {v}, index); !b) return b;
    ++index;
  }
  return {};
}

void in_id_set_sql(sqlite3_context* ctx, int, sqlite3_value** args) {
  // A null pointer or an id that is not an integer yields 0, not an SQL error.
  const auto* set = static_cast<const IdSet*>(sqlite3_value_pointer(args[0], kIdSetPointer));
  sqlite3_result_int(ctx, set != nullptr && sqlite3_value_type(args[1]) == SQLITE_INTEGER &&
                              set->contains(sqlite3_value_int64(args[1])));
}

Result<std::shared_ptr<FolderSet>> folder_set(Connection& conn, std::string_view needle) {
  auto version = data_version(conn);  // before the read: a commit after it makes the set stale
  if (!version) return fail(version.error());
  KeptFolderSet& kept = conn.memo<KeptFolderSet>();
  if (kept.set && kept.needle == needle && kept.version == *version) return kept.set;
  auto set = build(conn, needle);
  if (!set) return fail(set.error());
  // Both the kept entry and the caller share this set, so files read into it later are there on
  // the next call. A caller still holding the replaced set keeps it alive.
  kept = {std::string(needle), *version, *set};
  return set;
}

Result<const IdSet*> folder_files(Connection& conn, FolderSet& set, size_t budget) {
  if (set.files) return &*set.files;
  // After a failure at budget 1000, a budget of 800 is refused here without a query, while 5000
  // tries again. Once a budget of kMaxFolderFiles or more has failed, every later one is refused.
  if (set.files_over_budget >= std::min(budget, kMaxFolderFiles)) return nullptr;
  auto stmt = conn.prepare_cached("SELECT id FROM files WHERE dir IN (SELECT value FROM json_each(?1))");
  if (!stmt) return fail(stmt.error());
  if (auto b = (*stmt)->bind_text(1, json_int_list(set.dirs.ids())); !b) return fail(b.error());
  std::vector<int64_t> ids;
  // Cost starts at the number of directories and grows by one per file, checked before each step.
  // With 10 directories and a budget of 12, two files succeed; a third brings the cost to 13 and
  // the ids read so far are dropped.
  for (size_t cost = set.dirs.size();; ++cost) {
    if (cost > budget) {
      set.files_over_budget = std::max(set.files_over_budget, budget);
      return nullptr;
    }
    auto row = (*stmt)->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    ids.push_back((*stmt)->column_int64(0));  // a row id: always an integer
  }
  std::sort(ids.begin(), ids.end());
  set.files.emplace(std::move(ids));
  return &*set.files;
}

}  // namespace ferrow::db
