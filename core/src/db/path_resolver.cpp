/*
 * Builds full paths from a directory id and an entry name, keeping the directory paths already
 * read in one map. Calling prefetch first fills that map for many ids, and full then queries only
 * for an id it does not find there. The offline volume test works on finished paths and uses
 * neither the map nor the database.
 */
#include "db/path_resolver.h"

#include "db/filter_sql.h"
#include "exclude.h"

namespace ferrow::db {

Result<std::string> PathResolver::full(int64_t dir_id, std::string_view name) {
  auto it = dirs_.find(dir_id);
  if (it == dirs_.end()) {
    auto stmt = conn_.prepare_cached("SELECT path FROM dirs WHERE id = ?1");
    if (!stmt) return fail(stmt.error());
    if (auto b = (*stmt)->bind_int64(1, dir_id); !b) return fail(b.error());
    auto row = (*stmt)->step();
    if (!row) return fail(row.error());
    if (!*row) return fail("query returned no rows");
    auto path = (*stmt)->get_text(0);
    if (!path) return fail(path.error());
    // The join below adds its own "/": an empty root gives "/etc" for the name "etc", where "/"
    // would give "//etc".
    if (*path == "/") path->clear();
    it = dirs_.emplace(dir_id, std::move(*path)).first;
  }
  std::string out;
  out.reserve(it->second.size() + 1 + name.size());
  out += it->second;
  out += '/';
  out += name;
  return out;
}

Status PathResolver::prefetch(const std::vector<int64_t>& dir_ids) {
  std::vector<int64_t> wanted;
  for (int64_t id : dir_ids) {
    if (!dirs_.contains(id)) wanted.push_back(id);
  }
  if (wanted.empty()) return {};
  // The ids travel as one JSON text, so the SQL stays the same for any number of them and the
  // cached statement fits every call. An id listed twice still yields one row.
  auto stmt = conn_.prepare_cached("SELECT id, path FROM dirs WHERE id IN (SELECT value FROM json_each(?1))");
  if (!stmt) return fail(stmt.error());
  if (auto b = (*stmt)->bind_text(1, json_int_list(wanted)); !b) return b;
  for (;;) {
    auto row = (*stmt)->step();
    if (!row) return fail(row.error());
    if (!*row) return {};
    auto id = (*stmt)->get_int64(0);
    auto path = (*stmt)->get_text(1);
    if (!id || !path) continue;
    if (*path == "/") path->clear();
    dirs_.emplace(*id, std::move(*path));
  }
}

bool on_offline_volume(std::string_view path, const std::vector<std::string>& offline_volumes) {
  for (const auto& volume : offline_volumes) {
    // is_under treats "/" as holding everything; the empty entry does too,
    // since every absolute path continues it with "/".
    if (exclude::is_under(path, volume)) return true;
  }
  return false;
}

}  // namespace ferrow::db
