#include "db/filter_sql.h"

#include <limits>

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
