#include "db/search_names.h"

#include <sqlite3.h>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "db/filter_sql.h"
#include "db/folder_set.h"
#include "db/path_resolver.h"
#include "util/unicode.h"

namespace ferrow::db {

namespace {

constexpr std::string_view kColumns = "f.id, f.dir, f.name, f.is_dir, f.size, f.mtime";
constexpr std::string_view kFullPath = "(CASE d.path WHEN '/' THEN '' ELSE d.path END || '/' || f.name)";
constexpr std::string_view kJoinDirs = " JOIN dirs d ON d.id = f.dir";
constexpr std::string_view kWideLimitText = "15000";

// Every capped statement names its order, so that the rows it keeps do not
// depend on which lookup indexes exist (a first scan builds them at its end):
// names in name order with equal names by row id, as files_name reads them;
// full-text matches by row id, as the full-text index returns them; and the
// filtered rows of a subquery's candidates by row id, as their list is read.
// Where the index is there, each order costs nothing.
constexpr std::string_view kFilterOnlySql =
    "SELECT {} FROM files f JOIN dirs d ON d.id = f.dir WHERE 1{} ORDER BY f.mtime DESC, {} LIMIT ?";
constexpr std::string_view kNameSql = "SELECT {} FROM files f WHERE {} ORDER BY f.name, f.id LIMIT ?";
constexpr std::string_view kFilteredNameSql =
    "SELECT {} FROM files f{}\n"
    "  WHERE f.id IN (SELECT f.id FROM files f WHERE {} ORDER BY f.name, f.id LIMIT {}){} ORDER BY f.id LIMIT ?";
constexpr std::string_view kTrigramSql =
    "SELECT {} FROM names JOIN files f ON f.id = names.rowid WHERE names MATCH ? ORDER BY names.rowid LIMIT ?";
constexpr std::string_view kFilteredTrigramSql =
    "SELECT {} FROM files f{}\n"
    "  WHERE f.id IN (SELECT rowid FROM names WHERE names MATCH ? ORDER BY rowid LIMIT {}){} ORDER BY f.id LIMIT ?";
// Given rows by id, a JSON list of them, in id order.
constexpr std::string_view kIdsSql =
    "SELECT {} FROM files f{} WHERE f.id IN (SELECT value FROM json_each(?1)){} ORDER BY f.id";
// The filtered name statement's subquery, those of its candidates in the
// folder set.
constexpr std::string_view kNameIdsInFolderSql =
    "SELECT id FROM (SELECT f.id, f.dir FROM files f WHERE {} ORDER BY f.name, f.id LIMIT ?)\n"
    "  WHERE in_id_set(:folder, dir)";
// A candidate statement's rows in the folder set, in its order and within
// its own limit: SQLite drops the others before they leave it.
constexpr std::string_view kInFolderSql = "SELECT * FROM (\n{}\n) WHERE in_id_set(:folder, dir)";
// The filter-only statement with the folder set in place of its folder
// clause: the same rows when every path that holds the folder is text.
// Then the ids and times of its newest rows, from the index of times
// alone, without a folder and with a folder set.
constexpr std::string_view kFilterOnlyInFolderSql =
    "SELECT {} FROM files f JOIN dirs d ON d.id = f.dir WHERE 1{} AND in_id_set(:folder, f.dir)\n"
    "  ORDER BY f.mtime DESC, {} LIMIT ?";
constexpr std::string_view kNewestIdsSql = "SELECT f.id, f.mtime FROM files f WHERE 1{} ORDER BY f.mtime DESC LIMIT ?";
constexpr std::string_view kNewestIdsInFolderSql =
    "SELECT f.id, f.mtime FROM files f WHERE in_id_set(:folder, f.dir){} ORDER BY f.mtime DESC LIMIT ?";
// The entries of one time, without a folder and with a folder set.
constexpr std::string_view kSameTimeIdsSql = "SELECT f.id FROM files f WHERE 1{} AND f.mtime = ? LIMIT ?";
constexpr std::string_view kSameTimeIdsInFolderSql =
    "SELECT f.id FROM files f WHERE in_id_set(:folder, f.dir){} AND f.mtime = ? LIMIT ?";
constexpr std::string_view kFuzzySql =
    "SELECT {} FROM names JOIN files f ON f.id = names.rowid{}\n  WHERE names MATCH ?{} ORDER BY names.rowid LIMIT ?";

// ?1 is the text, ?2 the escaped text and ".%": the name itself, or the name
// with one extension that holds no further dot.
constexpr std::string_view kExactCondition =
    "(f.name = ?1 OR (f.name LIKE ?2 ESCAPE '\\' AND instr(substr(f.name, length(?1) + 2), '.') = 0))";
constexpr std::string_view kPrefixCondition = "f.name LIKE ?1 ESCAPE '\\'";

// Each "{}" of the template takes the next piece.
std::string fill(std::string_view tmpl, std::initializer_list<std::string_view> pieces) {
  std::string out;
  auto piece = pieces.begin();
  for (size_t i = 0; i < tmpl.size(); ++i) {
    if (tmpl.substr(i, 2) == "{}" && piece != pieces.end()) {
      out += *piece++;
      ++i;
    } else {
      out += tmpl[i];
    }
  }
  return out;
}

std::string quoted(std::string_view piece) {
  std::string out = "\"";
  for (char c : piece) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

size_t non_blank_chars(std::string_view text) {
  size_t n = 0;
  for (size_t i = 0; i < text.size();) {
    if (!unicode::is_white_space(unicode::next_char(text, i))) ++n;
  }
  return n;
}

struct Candidate {
  int64_t dir = 0;
  std::string name;
  bool is_dir = false;
  int64_t size = 0;
  int64_t mtime = 0;
};

struct Scored {
  rank::SortKey key;
  const Candidate* candidate;  // into the candidate map, whose nodes stay put
};

// The query's filters as SQL: the clauses (each beginning with " AND "),
// their values, and the join on dirs that the folder clauses need.
struct FilterText {
  std::string sql;
  std::string_view join;
  SqlValues values;
};

// The working state of one search.
struct NameSearch {
  NameSearch(Connection& c, const std::vector<std::string>& offline) : conn(c), offline_volumes(offline), paths(c) {}

  Connection& conn;
  const std::vector<std::string>& offline_volumes;
  PathResolver paths;
  std::unordered_map<int64_t, Candidate> candidates;
  // Present only for a relative folder: the dirs ids whose path holds it.
  std::shared_ptr<FolderSet> folder;
  bool more = false;

  Status read_rows(const std::string& sql, const SqlValues& values);
  Status read_prepared(const std::string& sql, const SqlValues& values, bool in_folder);
  Result<bool> take_row(const Stmt& s, int64_t& counted);
  Status read_names(std::string_view condition, SqlValues own, const FilterText& filter, int64_t limit);
  Status read_matches_in_folder(std::string expr, const std::string& sql, const FilterText& filter);
  Result<std::vector<int64_t>> match_ids(const std::string& expr);
  Status fetch_rows(const std::vector<int64_t>& sorted_ids, const FilterText& filter);
  Status read_newest(const query::Filters& filters, size_t limit);
  Result<std::optional<std::vector<int64_t>>> newest_ids(const std::string& filter_sql, const SqlValues& values,
                                                         size_t wanted);
  Status read_newest_of(const std::vector<int64_t>& sorted_ids, const std::string& filter_sql, SqlValues values,
                        size_t limit);
  bool offline(const Candidate& c);
  std::vector<Scored> score(std::string_view text);
  Result<NameResults> filter_only(const query::Filters& filters, size_t limit);
  Result<NameResults> with_text(const query::Query& query, size_t limit);
};

Result<std::pair<int64_t, Candidate>> read_candidate(const Stmt& s) {
  auto id = s.get_int64(0);
  if (!id) return fail(id.error());
  auto dir = s.get_int64(1);
  if (!dir) return fail(dir.error());
  auto name = s.get_text(2);
  if (!name) return fail(name.error());
  auto is_dir = s.get_int64(3);
  if (!is_dir) return fail(is_dir.error());
  auto size = s.get_int64(4);
  if (!size) return fail(size.error());
  auto mtime = s.get_int64(5);
  if (!mtime) return fail(mtime.error());
  return std::pair(*id, Candidate{*dir, std::move(*name), *is_dir != 0, *size, *mtime});
}

// Keeps the row's candidate unless its folder lies outside the folder set,
// and counts it, also when its id is known already. True once the count
// reaches the row cap (`more` is set then): the caller reads no further row.
Result<bool> NameSearch::take_row(const Stmt& s, int64_t& counted) {
  if (folder) {  // rows outside the set are not counted
    auto dir = s.get_int64(1);
    if (!dir) return fail(dir.error());
    if (!folder->dirs.contains(*dir)) return false;
  }
  auto c = read_candidate(s);
  if (!c) return fail(c.error());
  candidates.try_emplace(c->first, std::move(c->second));
  if (++counted < kNameRowCap) return false;
  more = true;
  return true;
}

// A candidate statement: with a folder set, only its rows in the set leave
// SQLite (the row reader would skip the others).
Status NameSearch::read_rows(const std::string& sql, const SqlValues& values) {
  if (!folder) return read_prepared(sql, values, false);
  return read_prepared(fill(kInFolderSql, {sql}), values, true);
}

// in_folder: the statement tests :folder, which takes the folder set; the
// values go to the other parameters in order.
Status NameSearch::read_prepared(const std::string& sql, const SqlValues& values, bool in_folder) {
  auto stmt = conn.prepare_cached(sql);  // reset when it goes back, also after the cap or an error
  if (!stmt) return fail(stmt.error());
  if (auto b = in_folder ? bind_around_id_set(**stmt, values, ":folder", folder->dirs) : bind_values(**stmt, values);
      !b) {
    return b;
  }
  int64_t counted = 0;
  for (;;) {
    auto row = (*stmt)->step();
    if (!row) return fail(row.error());
    if (!*row) return {};
    auto capped = take_row(**stmt, counted);
    if (!capped) return fail(capped.error());
    if (*capped) return {};
  }
}

// A path that cannot be resolved counts as online.
bool NameSearch::offline(const Candidate& c) {
  if (offline_volumes.empty()) return false;
  auto path = paths.full(c.dir, c.name);
  return path && on_offline_volume(*path, offline_volumes);
}

std::vector<Scored> NameSearch::score(std::string_view text) {
  std::vector<Scored> out;
  for (const auto& [id, c] : candidates) {
    if (offline(c)) continue;
    auto match = rank::match_name(text, c.name);
    if (!match) continue;
    out.push_back({rank::sort_key(*match, c.name), &c});
  }
  return out;
}

// ---- filter-only searches ---------------------------------------------------
//
// The filter-only statement orders every entry that passes the filters by
// time and path, and its limit keeps the newest. The index of times
// (files_recent) holds every column the filters test but a folder's path,
// so the ids of the newest entries are read from it alone, with every entry
// of the time at the limit, where the path decides, and then only their rows,
// ordered here as the statement orders them. A folder set with few files has
// them all read instead.

// A filter-only search gathers the rows of a folder set with at most this
// many files and orders them itself, and as many entries of the time at its
// limit.
constexpr size_t kGatherFolderFiles = 5'000;
constexpr size_t kMaxSameTime = 5'000;

Status NameSearch::read_newest(const query::Filters& filters, size_t limit) {
  SqlValues values;
  std::string f = filter_sql(filters, values, folder != nullptr);  // a folder set stands for its clause
  if (f.find("d.path") != std::string::npos || (folder && folder->bytes_only)) {
    values.clear();
    f = filter_sql(filters, values, false);
    values.emplace_back(static_cast<int64_t>(limit));
    return read_rows(fill(kFilterOnlySql, {kColumns, f, kFullPath}), values);
  }
  if (folder) {
    auto files = folder_files(conn, *folder, kGatherFolderFiles);
    if (!files) return fail(files.error());
    if (*files != nullptr) return read_newest_of((*files)->ids(), f, values, limit);
  }
  auto newest = newest_ids(f, values, std::min<size_t>(limit, kNameRowCap));
  if (!newest) return fail(newest.error());
  if (*newest) return read_newest_of(**newest, f, values, limit);
  values.emplace_back(static_cast<int64_t>(limit));
  return read_prepared(fill(folder ? kFilterOnlyInFolderSql : kFilterOnlySql, {kColumns, f, kFullPath}), values,
                       folder != nullptr);
}

// The ids of the entries among which the `wanted` newest lie, from the
// index of times: those newer than the last of them and every entry of its
// time, which the path orders; none when that time has more entries than
// are worth reading here.
Result<std::optional<std::vector<int64_t>>> NameSearch::newest_ids(const std::string& filter_sql,
                                                                   const SqlValues& values, size_t wanted) {
  auto bind = [&](Stmt& stmt, SqlValues v) {
    return folder ? bind_around_id_set(stmt, v, ":folder", folder->dirs) : bind_values(stmt, v);
  };
  auto stmt = conn.prepare_cached(fill(folder ? kNewestIdsInFolderSql : kNewestIdsSql, {filter_sql}));
  if (!stmt) return fail(stmt.error());
  SqlValues newest = values;
  newest.emplace_back(static_cast<int64_t>(wanted + 1));
  if (auto b = bind(**stmt, std::move(newest)); !b) return fail(b.error());
  std::vector<std::pair<int64_t, int64_t>> rows;  // id, time
  for (;;) {
    auto row = (*stmt)->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    auto mtime = (*stmt)->get_int64(1);
    if (!mtime) return fail(mtime.error());
    rows.emplace_back((*stmt)->column_int64(0), *mtime);  // a row id: always an integer
  }
  std::vector<int64_t> ids;
  const bool straddled = rows.size() > wanted && rows[wanted].second == rows[wanted - 1].second;
  const size_t kept = std::min(rows.size(), wanted);
  for (size_t i = 0; i < kept; ++i) {
    if (!straddled || rows[i].second != rows[wanted].second) ids.push_back(rows[i].first);
  }
  if (straddled) {
    auto same = conn.prepare_cached(fill(folder ? kSameTimeIdsInFolderSql : kSameTimeIdsSql, {filter_sql}));
    if (!same) return fail(same.error());
    SqlValues v = values;
    v.emplace_back(rows[wanted].second);
    v.emplace_back(static_cast<int64_t>(kMaxSameTime + 1));
    if (auto b = bind(**same, std::move(v)); !b) return fail(b.error());
    for (size_t n = 0;; ++n) {
      auto row = (*same)->step();
      if (!row) return fail(row.error());
      if (!*row) break;
      if (n == kMaxSameTime) return std::optional<std::vector<int64_t>>();
      ids.push_back((*same)->column_int64(0));
    }
  }
  std::sort(ids.begin(), ids.end());
  return std::optional(std::move(ids));
}

// The rows of sorted_ids that pass the filters (and lie in the folder set),
// put in the statement's order here, newest first and then by path; the
// first `limit` of them are read as its rows would be.
Status NameSearch::read_newest_of(const std::vector<int64_t>& sorted_ids, const std::string& filter_sql,
                                  SqlValues values, size_t limit) {
  values.insert(values.begin(), json_int_list(sorted_ids));
  auto stmt = conn.prepare_cached(fill(kIdsSql, {kColumns, "", filter_sql}));
  if (!stmt) return fail(stmt.error());
  if (auto b = bind_values(**stmt, values); !b) return b;
  std::vector<std::pair<int64_t, Candidate>> rows;
  for (;;) {
    auto row = (*stmt)->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    auto c = read_candidate(**stmt);
    if (!c) return fail(c.error());
    // Moved out of the set's folders since it was read: the folder test
    // leaves it out.
    if (!folder || folder->dirs.contains(c->second.dir)) rows.push_back(std::move(*c));
  }
  std::vector<int64_t> dirs;
  for (const auto& [id, c] : rows) dirs.push_back(c.dir);
  if (auto p = paths.prefetch(dirs); !p) return p;
  std::vector<std::pair<std::string, size_t>> by_path;
  for (size_t i = 0; i < rows.size(); ++i) {
    auto path = paths.full(rows[i].second.dir, rows[i].second.name);
    if (!path) return fail(path.error());
    by_path.emplace_back(std::move(*path), i);
  }
  std::sort(by_path.begin(), by_path.end(), [&](const auto& a, const auto& b) {
    const int64_t ma = rows[a.second].second.mtime, mb = rows[b.second].second.mtime;
    return ma != mb ? ma > mb : a.first < b.first;
  });
  int64_t counted = 0;
  for (size_t i = 0; i < by_path.size() && i < limit; ++i) {
    auto& [id, c] = rows[by_path[i].second];
    candidates.try_emplace(id, std::move(c));
    if (++counted == kNameRowCap) break;
  }
  return {};
}

Result<NameResults> NameSearch::filter_only(const query::Filters& filters, size_t limit) {
  if (filters.is_empty()) return NameResults{};
  if (folder && folder->dirs.empty()) return NameResults{};  // the reader would skip every row
  if (auto s = read_newest(filters, limit); !s) return fail(s.error());
  std::vector<int64_t> dirs;
  for (const auto& [id, c] : candidates) dirs.push_back(c.dir);
  if (auto p = paths.prefetch(dirs); !p) return fail(p.error());
  NameResults out;
  for (const auto& [id, c] : candidates) {
    auto path = paths.full(c.dir, c.name);
    if (!path) return fail(path.error());
    if (on_offline_volume(*path, offline_volumes)) continue;
    out.hits.push_back({c.name, std::move(*path), c.is_dir, c.size, c.mtime, rank::MatchKind::Exact});
  }
  std::sort(out.hits.begin(), out.hits.end(), [](const NameHit& a, const NameHit& b) {
    if (a.mtime != b.mtime) return a.mtime > b.mtime;
    return a.path < b.path;
  });
  out.total = out.hits.size();
  out.more = out.total >= limit;
  return out;
}

// Keeps the entries whose key is at most the key that would stand at place
// `limit`: ties with the last place all survive, for the path to decide.
void cut_keeping_ties(std::vector<Scored>& scored, size_t limit) {
  if (limit >= scored.size()) return;
  auto by_key = [](const Scored& a, const Scored& b) { return a.key < b.key; };
  std::nth_element(scored.begin(), scored.begin() + static_cast<std::ptrdiff_t>(limit - 1), scored.end(), by_key);
  rank::SortKey last = scored[limit - 1].key;
  std::erase_if(scored, [&](const Scored& s) { return last < s.key; });
}

SqlValues statement_values(SqlValues own, const SqlValues& filter_values, int64_t limit) {
  own.insert(own.end(), filter_values.begin(), filter_values.end());
  own.emplace_back(limit);
  return own;
}

// ---- relative folders -------------------------------------------------------
//
// With a relative folder set a candidate statement reads up to 15,000 rows
// and keeps those in the set. Rows outside it cost as much as rows in it, a
// table row each for a full-text match: most of such a search's time. So the
// candidates a statement would consider are found first without their rows
// (match ids from the full-text index, or names with their folder from a
// name index), narrowed to the set, and only those rows are read, in the
// order the statement reads them: the same rows, far fewer page reads.

// Reading a folder's row ids from the (dir, name) index costs about this
// many times less per row than looking up one table row per match.
constexpr size_t kFolderRowsPerMatch = 16;
static_assert(kMaxFolderFiles >= kNameWideLimit * kFolderRowsPerMatch);

// The first matches by row id, as many as a statement with a folder set reads.
Result<std::vector<int64_t>> NameSearch::match_ids(const std::string& expr) {
  auto stmt = conn.prepare_cached("SELECT rowid FROM names WHERE names MATCH ?1 ORDER BY rowid LIMIT ?2");
  if (!stmt) return fail(stmt.error());
  if (auto b = bind_values(**stmt, {expr, kNameWideLimit}); !b) return fail(b.error());
  std::vector<int64_t> ids;
  for (;;) {
    auto row = (*stmt)->step();
    if (!row) return fail(row.error());
    if (!*row) return ids;
    auto id = (*stmt)->get_int64(0);
    if (!id) return fail(id.error());
    ids.push_back(*id);
  }
}

// Reads the rows of sorted_ids that pass the filters, by row id, as the
// outer read of a filtered statement does; counted as read_rows counts.
Status NameSearch::fetch_rows(const std::vector<int64_t>& sorted_ids, const FilterText& filter) {
  if (sorted_ids.empty()) return {};
  SqlValues values{json_int_list(sorted_ids)};
  values.insert(values.end(), filter.values.begin(), filter.values.end());
  return read_prepared(fill(kIdsSql, {kColumns, filter.join, filter.sql}), values, false);
}

// sql: a full-text statement whose rows are the first 15,000 matches by row
// id, less those the filters leave out. Narrowed by the set's files while
// they are few next to the matches; else sql runs.
Status NameSearch::read_matches_in_folder(std::string expr, const std::string& sql, const FilterText& filter) {
  auto ids = match_ids(expr);
  if (!ids) return fail(ids.error());
  if (ids->empty()) return {};
  auto files = folder_files(conn, *folder, ids->size() * kFolderRowsPerMatch);
  if (!files) return fail(files.error());
  if (*files == nullptr) return read_rows(sql, statement_values({std::move(expr)}, filter.values, kNameWideLimit));
  std::erase_if(*ids, [&](int64_t id) { return !(*files)->contains(id); });
  return fetch_rows(*ids, filter);
}

// The exact or prefix statement. With filters and a folder set, its
// subquery's candidates are narrowed to the set by their folder, read from
// the name index, and only those rows are read, by row id as its outer
// read goes.
Status NameSearch::read_names(std::string_view condition, SqlValues own, const FilterText& filter, int64_t limit) {
  if (filter.sql.empty()) {
    return read_rows(fill(kNameSql, {kColumns, condition}), statement_values(std::move(own), {}, limit));
  }
  if (!folder) {
    return read_rows(fill(kFilteredNameSql, {kColumns, filter.join, condition, kWideLimitText, filter.sql}),
                     statement_values(std::move(own), filter.values, limit));
  }
  auto stmt = conn.prepare_cached(fill(kNameIdsInFolderSql, {condition}));
  if (!stmt) return fail(stmt.error());
  if (auto b = bind_around_id_set(**stmt, statement_values(std::move(own), {}, kNameWideLimit), ":folder",
                                  folder->dirs);
      !b) {
    return b;
  }
  std::vector<int64_t> ids;
  for (;;) {
    auto row = (*stmt)->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    auto id = (*stmt)->get_int64(0);
    if (!id) return fail(id.error());
    ids.push_back(*id);
  }
  std::sort(ids.begin(), ids.end());
  return fetch_rows(ids, filter);
}

Result<NameResults> NameSearch::with_text(const query::Query& query, size_t limit) {
  if (folder && folder->dirs.empty()) return NameResults{};  // the reader would skip every row
  const std::string& text = query.text;
  const int64_t statement_limit = folder ? kNameWideLimit : kNameRowCap;
  FilterText filter;
  filter.sql = filter_sql(query.filters, filter.values, true);
  filter.join = filter.sql.find("d.path") != std::string::npos ? kJoinDirs : "";
  const std::string escaped = like_escape(text);
  Status s = read_names(kExactCondition, {text, escaped + ".%"}, filter, statement_limit);
  if (s) s = read_names(kPrefixCondition, {escaped + "%"}, filter, statement_limit);
  if (std::string expr = trigram_expr(text); s && !expr.empty()) {
    std::string sql = filter.sql.empty()
                          ? fill(kTrigramSql, {kColumns})
                          : fill(kFilteredTrigramSql, {kColumns, filter.join, kWideLimitText, filter.sql});
    s = folder ? read_matches_in_folder(std::move(expr), sql, filter)
               : read_rows(sql, statement_values({std::move(expr)}, filter.values, statement_limit));
  }
  if (!s) return fail(s.error());
  std::vector<Scored> scored = score(text);
  if (scored.size() < kFuzzyBelowScored && non_blank_chars(text) >= kFuzzyMinChars) {
    // Its filters cut before its limit, so a set cannot narrow its matches.
    std::string sql = fill(kFuzzySql, {kColumns, filter.join, filter.sql});
    s = folder && filter.sql.empty()
            ? read_matches_in_folder(fuzzy_expr(text), sql, filter)
            : read_rows(sql, statement_values({fuzzy_expr(text)}, filter.values, statement_limit));
    if (!s) return fail(s.error());
    scored = score(text);
  }
  NameResults out;
  out.total = scored.size();
  out.more = more;
  cut_keeping_ties(scored, limit);
  std::vector<int64_t> dirs;
  for (const auto& e : scored) dirs.push_back(e.candidate->dir);
  if (auto p = paths.prefetch(dirs); !p) return fail(p.error());
  std::vector<std::pair<rank::SortKey, NameHit>> keyed;
  keyed.reserve(scored.size());
  for (auto& e : scored) {
    const Candidate& c = *e.candidate;
    auto path = paths.full(c.dir, c.name);
    if (!path) return fail(path.error());
    NameHit hit{c.name, std::move(*path), c.is_dir, c.size, c.mtime, e.key.kind};
    keyed.emplace_back(std::move(e.key), std::move(hit));
  }
  out.hits = rank::top_by_key(std::move(keyed), limit, [](const NameHit& h) -> const std::string& { return h.path; });
  return out;
}

}  // namespace

std::string trigram_expr(std::string_view text) {
  std::string out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view piece = text.substr(start, end - start);
    if (unicode::char_count(piece) >= 3) {
      if (!out.empty()) out += " AND ";
      out += quoted(piece);
    }
    start = end + 1;
  }
  return out;
}

std::string fuzzy_expr(std::string_view text) {
  std::vector<std::string_view> chars;
  for (size_t i = 0; i < text.size();) {
    size_t begin = i;
    if (!unicode::is_white_space(unicode::next_char(text, i))) chars.push_back(text.substr(begin, i - begin));
  }
  std::vector<std::string> windows;
  for (size_t i = 0; i + 3 <= chars.size(); ++i)
    windows.push_back(std::string(chars[i]) += std::string(chars[i + 1]) += chars[i + 2]);
  std::sort(windows.begin(), windows.end());
  windows.erase(std::unique(windows.begin(), windows.end()), windows.end());
  std::string out;
  for (const auto& w : windows) {
    if (!out.empty()) out += " OR ";
    out += quoted(w);
  }
  return out;
}

Result<NameResults> search_names(Connection& conn, const query::Query& query, size_t limit,
                                 const std::vector<std::string>& offline_volumes) {
  limit = std::max<size_t>(limit, 1);  // the engine passes at least 1
  NameSearch search(conn, offline_volumes);
  if (query.filters.folder) {
    if (auto needle = relative_folder_needle(*query.filters.folder)) {
      auto set = folder_set(conn, *needle);
      if (!set) return fail(set.error());
      search.folder = std::move(*set);
    }
  }
  if (query.text.empty()) return search.filter_only(query.filters, limit);
  return search.with_text(query, limit);
}

}  // namespace ferrow::db
