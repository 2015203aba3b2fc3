/*
 * Builds the range test on dirs.path that addresses a folder with its whole subtree, and uses it
 * to delete unused directory rows; the counters' JSON form and the removable-volume test stand
 * apart.
 */
#include "db/scan_counts.h"

#include <nlohmann/json.hpp>

namespace ferrow::db {

void to_json(nlohmann::json& out, const ScanCounts& c) {
  out = nlohmann::json{
      {"files", c.files},       {"dirs", c.dirs},         {"removed", c.removed}, {"renamed", c.renamed},
      {"upserted", c.upserted}, {"errors", c.errors}, {"cancelled", c.cancelled}, {"ms", c.ms},
  };
}

SubtreeBounds subtree_bounds(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  // '0' is the byte after '/', so /a/b gives /a/b/ and /a/b0: /a/b/c lies between them, /a/bc and
  // /a/b-c do not.
  return {std::string(path) + '/', std::string(path) + '0'};
}

std::string with_subtree(std::string_view sql_template) {
  std::string out;
  for (size_t i = 0; i < sql_template.size(); ++i) {
    if (sql_template.substr(i, 2) == "{}") {
      out += kSubtreeSql;
      ++i;
    } else {
      out += sql_template[i];
    }
  }
  return out;
}

Status bind_subtree(Stmt& stmt, std::string_view path) {
  SubtreeBounds b = subtree_bounds(path);
  if (auto s = stmt.bind_text(1, path); !s) return s;
  if (auto s = stmt.bind_text(2, b.lower); !s) return s;
  return stmt.bind_text(3, b.upper);
}

// Run it after the files rows are deleted, as a directory still named by files.dir stays. One null
// in that NOT NULL column would make NOT IN match nothing.
Result<int64_t> prune_dirs(Connection& conn, std::string_view path) {
  static const std::string sql = with_subtree("DELETE FROM dirs WHERE {} AND id NOT IN (SELECT dir FROM files)");
  auto stmt = conn.prepare_cached(sql);
  if (!stmt) return fail(stmt.error());
  if (auto s = bind_subtree(**stmt, path); !s) return fail(s.error());
  return (*stmt)->run();
}

bool is_external_path(std::string_view path) {
  return path.starts_with("/Volumes/") || path.starts_with("/media/") || path.starts_with("/run/media/");
}

}  // namespace ferrow::db
