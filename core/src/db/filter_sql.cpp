#include "db/filter_sql.h"

#include <sqlite3.h>

#include <cstring>
#include <limits>

#include "db/folder_set.h"
#include "db/scan_counts.h"
#include "exclude.h"
#include "util/unicode.h"

namespace ferrow::db {

namespace {

std::string_view size_comparison(query::SizeOp op) {
  switch (op) {
    case query::SizeOp::Gt:
      return ">";
    case query::SizeOp::Ge:
      return ">=";
    case query::SizeOp::Lt:
      return "<";
    case query::SizeOp::Le:
      return "<=";
  }
  return ">=";
}

// A bound above the largest signed value would wrap to a negative one and
// let every size through; no stored size exceeds the largest signed value.
int64_t saturated_bytes(uint64_t bytes) {
  constexpr auto kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  return static_cast<int64_t>(bytes > kMax ? kMax : bytes);
}

int64_t saturating_sub(int64_t a, int64_t b) {
  int64_t out = 0;
  if (!__builtin_sub_overflow(a, b, &out)) return out;
  return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

bool is_absolute(std::string_view expanded) { return !expanded.empty() && expanded.front() == '/'; }

void add_folder_clause(const std::string& folder, SqlValues& values, bool skip_relative_folder, std::string& sql) {
  std::string expanded = expanded_folder(folder);
  if (is_absolute(expanded)) {
    SubtreeBounds bounds = subtree_bounds(expanded);
    sql += " AND (d.path = ? OR (d.path > ? AND d.path < ?))";
    values.emplace_back(std::move(expanded));
    values.emplace_back(std::move(bounds.lower));
    values.emplace_back(std::move(bounds.upper));
  } else if (!skip_relative_folder) {
    sql += " AND instr(lower(d.path) || '/', ?) > 0";
    values.emplace_back(*relative_folder_needle(folder));
  }
}

}  // namespace

Status bind_values(Stmt& stmt, const SqlValues& values, int first) {
  int index = first;
  for (const auto& v : values) {
    Status s = std::holds_alternative<int64_t>(v) ? stmt.bind_int64(index, std::get<int64_t>(v))
                                                  : stmt.bind_text(index, std::get<std::string>(v));
    if (!s) return s;
    ++index;
  }
  return {};
}

std::string filter_sql(const query::Filters& filters, SqlValues& values, bool skip_relative_folder,
                       const platform::Clock& clock) {
  std::string sql;
  if (filters.folders_only) sql += " AND f.is_dir = 1";
  if (!filters.extensions.empty()) {
    sql += " AND f.ext IN (";
    for (size_t i = 0; i < filters.extensions.size(); ++i) {
      sql += i == 0 ? "?" : ",?";
      values.emplace_back(filters.extensions[i]);
    }
    sql += ")";
  }
  if (filters.size) {
    sql += " AND f.is_dir = 0 AND f.size ";
    sql += size_comparison(filters.size->op);
    sql += " ?";
    values.emplace_back(saturated_bytes(filters.size->bytes));
  }
  if (filters.modified_within_secs) {
    sql += " AND f.mtime >= ?";
    values.emplace_back(saturating_sub(clock.system_secs(), *filters.modified_within_secs));
  }
  if (filters.folder) add_folder_clause(*filters.folder, values, skip_relative_folder, sql);
  return sql;
}

std::string expanded_folder(std::string_view folder) {
  while (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
  return exclude::expand(folder);
}

std::optional<std::string> relative_folder_needle(std::string_view folder) {
  std::string expanded = expanded_folder(folder);
  if (is_absolute(expanded)) return std::nullopt;
  return "/" + unicode::to_lower(expanded) + "/";
}

namespace {

// The needle begins at `at`, a "/" of the path (or the "/" appended to it).
bool needle_at(std::string_view path, size_t at, std::string_view needle) {
  for (size_t k = 1; k < needle.size(); ++k) {
    if (at + k > path.size()) return false;
    char c = at + k < path.size() ? path[at + k] : '/';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != needle[k]) return false;
  }
  return true;
}

bool needle_from(std::string_view path, size_t from, size_t to, std::string_view needle) {
  for (size_t at = from; at < to; ++at) {
    if (path[at] == '/' && needle_at(path, at, needle)) return true;
  }
  return false;
}

// Some byte of x is zero (exact; which one is not told).
constexpr bool any_zero_byte(uint64_t x) { return ((x - 0x0101010101010101) & ~x & 0x8080808080808080) != 0; }

}  // namespace

// Every dirs row is tested on each search with a relative folder, so eight
// places at a time are first checked for a "/" followed by the folder's first
// two bytes in either case (bytes or'ed with 0x20), and only a place that
// passes is compared in full.
bool holds_relative_folder(std::string_view path, std::string_view needle) {
  if (needle.size() < 2) return true;  // "" or "/": in every path with "/" appended
  if (needle.size() < 3) return needle_from(path, 0, path.size(), needle);
  constexpr uint64_t kOnes = 0x0101010101010101;
  const uint64_t slashes = kOnes * '/';
  const uint64_t first = kOnes * (static_cast<unsigned char>(needle[1]) | 0x20);
  const uint64_t second = kOnes * (static_cast<unsigned char>(needle[2]) | 0x20);
  size_t at = 0;
  for (; at + 10 <= path.size(); at += 8) {
    uint64_t here;
    uint64_t next;
    uint64_t after;
    std::memcpy(&here, path.data() + at, 8);
    std::memcpy(&next, path.data() + at + 1, 8);
    std::memcpy(&after, path.data() + at + 2, 8);
    const uint64_t differs = (here ^ slashes) | ((next | kOnes * 0x20) ^ first) | ((after | kOnes * 0x20) ^ second);
    if (any_zero_byte(differs) && needle_from(path, at, at + 8, needle)) return true;
  }
  return needle_from(path, at, path.size(), needle);
}

namespace {

// folder_holds(path, needle): 1 when holds_relative_folder holds for the
// path, a path that is not valid text counting as the empty one; else 2 when
// the path's bytes hold the folder, as the SQL clause reads them; else 0.
void folder_holds(sqlite3_context* ctx, int, sqlite3_value** args) {
  auto bytes = [](sqlite3_value* v) {  // any value as SQL's lower() reads it
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return p ? std::string_view(p, static_cast<size_t>(sqlite3_value_bytes(v))) : std::string_view();
  };
  const bool is_text = sqlite3_value_type(args[0]) == SQLITE_TEXT;
  const std::string_view needle = sqlite3_value_type(args[1]) == SQLITE_TEXT ? bytes(args[1]) : std::string_view();
  const std::string_view path = bytes(args[0]);
  // A path whose bytes do not hold the folder holds it as no text either:
  // the empty path holds only what every path holds.
  int held = 0;
  if (holds_relative_folder(path, needle)) {
    const bool valid = is_text && unicode::is_valid_utf8(path);  // rare: tested last
    held = valid || holds_relative_folder("", needle) ? 1 : 2;
  }
  sqlite3_result_int(ctx, held);
}

}  // namespace

Status add_sql_functions(Connection& conn) {
  constexpr int kFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY;
  if (sqlite3_create_function_v2(conn.handle(), "folder_holds", 2, kFlags, nullptr, folder_holds, nullptr, nullptr,
                                 nullptr) != SQLITE_OK ||
      sqlite3_create_function_v2(conn.handle(), "in_id_set", 2, kFlags, nullptr, in_id_set_sql, nullptr, nullptr,
                                 nullptr) != SQLITE_OK) {
    return fail(conn.last_error());
  }
  return {};
}

std::string json_int_list(const std::vector<int64_t>& ids) {
  std::string out = "[";
  for (int64_t id : ids) {
    if (out.size() > 1) out += ',';
    out += std::to_string(id);
  }
  out += ']';
  return out;
}

std::string like_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace ferrow::db
