// A relative folder filter as the name search applies it: the set of
// directories whose path holds the folder, and the files in them. Finding
// the directories reads every row of `dirs`, so a reader keeps the last set
// it built with the connection and uses it again, as long as the database
// has not changed since, for the next keys typed with the same folder.
//
// Everything here runs on the thread that holds the connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/filter_sql.h"
#include "db/sqlite.h"
#include "util/result.h"

struct sqlite3_context;
struct sqlite3_value;

namespace ferrow::db {

// A set of ids given in ascending order: one bit each from the first to the
// last, or, for ids spread too thin for that, a search of the list.
class IdSet {
 public:
  IdSet() = default;
  explicit IdSet(std::vector<int64_t> sorted);
  bool contains(int64_t id) const;
  const std::vector<int64_t>& ids() const { return sorted_; }
  bool empty() const { return sorted_.empty(); }
  size_t size() const { return sorted_.size(); }

 private:
  static constexpr uint64_t kMaxBits = uint64_t{1} << 26;  // 8 MiB
  uint64_t offset(int64_t id) const { return static_cast<uint64_t>(id) - static_cast<uint64_t>(first_); }

  std::vector<int64_t> sorted_;
  int64_t first_ = 0;
  std::vector<uint64_t> bits_;
};

// Binds set to the named parameter of a statement that tests
// in_id_set(:name, id), an SQL function every connection of db::open has:
// 1 when the set holds the id. The set must outlive the statement's run.
Status bind_id_set(Stmt& stmt, const char* parameter, const IdSet& set);
// The same, and values bound in order to the statement's other parameters.
Status bind_around_id_set(Stmt& stmt, const SqlValues& values, const char* parameter, const IdSet& set);
void in_id_set_sql(sqlite3_context* ctx, int argc, sqlite3_value** args);

struct FolderSet {
  // The directories whose path, as text, holds the folder.
  IdSet dirs;
  // Some directory's path is not valid text, and only its bytes hold the
  // folder: the folder clause in SQL keeps it, the set does not.
  bool bytes_only = false;

  // The files in dirs, read on demand (folder_files) and kept with the set.
  std::optional<IdSet> files;
  // Reading them took more than this budget.
  size_t files_over_budget = 0;
};

// The set for a needle of relative_folder_needle: the one the connection
// keeps when the database has not changed since it was built, else a new
// one, kept in its place.
Result<std::shared_ptr<FolderSet>> folder_set(Connection& conn, std::string_view needle);

// The files in the set's directories, read once and kept with the set; null
// when reading them takes more than `budget` index entries (the directories
// count one each); the set remembers it and refuses such a budget again at once.
Result<const IdSet*> folder_files(Connection& conn, FolderSet& set, size_t budget);

// No search asks for more files of a folder set than this.
inline constexpr size_t kMaxFolderFiles = 240'000;

}  // namespace ferrow::db
