// Full paths of search hits from their directory id and name, reading each
// directory's path from `dirs` at most once per search.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db/sqlite.h"
#include "util/result.h"

namespace ferrow::db {

// Lives for one search on that search's thread. conn must outlive it.
class PathResolver {
 public:
  explicit PathResolver(Connection& conn) : conn_(conn) {}

  // The directory's path, "/" and name; the root's entries come out as "/"
  // and the name. A directory id without a dirs row is an error, and so is
  // any other database failure; nothing is cached for that id then.
  Result<std::string> full(int64_t dir_id, std::string_view name);
  // Reads the paths of many directories with one statement, so that full()
  // finds them: one read of the database instead of one each. Ids without a
  // readable row are left for full() to report.
  Status prefetch(const std::vector<int64_t>& dir_ids);

 private:
  Connection& conn_;
  std::unordered_map<int64_t, std::string> dirs_;  // the root "/" maps to ""
};

// The path is an offline volume's mount path or lies below one. An offline
// entry of "/" or "" hides every path.
bool on_offline_volume(std::string_view path, const std::vector<std::string>& offline_volumes);

}  // namespace ferrow::db
