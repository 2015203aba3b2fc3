#include "db/schema.h"

#include <sqlite3.h>

#include <charconv>

#include "db/filter_sql.h"
#include "exclude.h"
#include "extract/filetypes.h"
#include "platform/clock.h"

namespace ferrow::db {

namespace {

constexpr std::string_view kCreationBatch =
    "CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT);\n"
    "CREATE TABLE IF NOT EXISTS dirs(\n"
    "  id INTEGER PRIMARY KEY,\n"
    "  path TEXT NOT NULL UNIQUE\n"
    ");\n"
    "CREATE TABLE IF NOT EXISTS files(\n"
    "  id INTEGER PRIMARY KEY,\n"
    "  dir INTEGER NOT NULL,\n"
    "  name TEXT NOT NULL COLLATE NOCASE,\n"
    "  ext TEXT NOT NULL,\n"
    "  is_dir INTEGER NOT NULL,\n"
    "  size INTEGER NOT NULL,\n"
    "  mtime INTEGER NOT NULL,\n"
    "  dev INTEGER NOT NULL,\n"
    "  ino INTEGER NOT NULL,\n"
    "  seen INTEGER NOT NULL DEFAULT 0,\n"
    "  content_state INTEGER NOT NULL DEFAULT 0,\n"
    "  UNIQUE(dir, name COLLATE BINARY)\n"
    ");\n"
    "CREATE INDEX IF NOT EXISTS files_name ON files(name);\n"
    "CREATE INDEX IF NOT EXISTS files_ino ON files(dev, ino);\n"
    "CREATE INDEX IF NOT EXISTS files_pending ON files(content_state) WHERE content_state = 0;\n"
    "CREATE VIRTUAL TABLE IF NOT EXISTS names USING fts5(\n"
    "  name, content='files', content_rowid='id', tokenize='trigram case_sensitive 0');\n"
    "-- Contentless: the index holds no second copy of the text. The text\n"
    "-- itself lives once, compressed, in `texts`, for excerpts.\n"
    "CREATE VIRTUAL TABLE IF NOT EXISTS bodies USING fts5(\n"
    "  body, content='', contentless_delete=1, tokenize='unicode61 remove_diacritics 2');\n"
    "CREATE TABLE IF NOT EXISTS texts(id INTEGER PRIMARY KEY, z BLOB NOT NULL);\n"
    "CREATE VIRTUAL TABLE IF NOT EXISTS bodies_vocab USING fts5vocab(bodies, row);\n"
    "CREATE TRIGGER IF NOT EXISTS files_ai AFTER INSERT ON files BEGIN\n"
    "  INSERT INTO names(rowid, name) VALUES (new.id, new.name);\n"
    "END;\n"
    "CREATE TRIGGER IF NOT EXISTS files_ad AFTER DELETE ON files BEGIN\n"
    "  INSERT INTO names(names, rowid, name) VALUES ('delete', old.id, old.name);\n"
    "  DELETE FROM bodies WHERE rowid = old.id;\n"
    "  DELETE FROM texts WHERE id = old.id;\n"
    "END;\n"
    "CREATE TRIGGER IF NOT EXISTS files_au AFTER UPDATE OF name ON files BEGIN\n"
    "  INSERT INTO names(names, rowid, name) VALUES ('delete', old.id, old.name);\n"
    "  INSERT INTO names(rowid, name) VALUES (new.id, new.name);\n"
    "END;\n";

constexpr std::string_view kDropBatch =
    "DROP TRIGGER IF EXISTS files_ai; DROP TRIGGER IF EXISTS files_ad; DROP TRIGGER IF EXISTS files_au;\n"
    "DROP TABLE IF EXISTS bodies_vocab; DROP TABLE IF EXISTS bodies;\n"
    "DROP TABLE IF EXISTS names; DROP TABLE IF EXISTS texts;\n"
    "DROP TABLE IF EXISTS files; DROP TABLE IF EXISTS dirs;\n"
    "DELETE FROM meta WHERE key IN ('last_full_scan', 'scan_gen', 'last_scan_complete', 'fsevents_last_id');\n";

// Added after the creation batch, with the schema version unchanged.
// files_name_covering lets the exact and prefix name lookups read every
// column they need from the index instead of one table row per candidate.
// Equal names follow in row-id order, as in files_name, so the capped
// lookups keep the same rows whichever index they read; it replaced
// files_name_rows, which ordered them by folder id. files_recent lets the
// newest-first listing of a filter-only search walk time order and test its
// filters (extension, kind, size, folder id) on the index, reading table rows
// only for the entries that pass. It replaced an index on mtime alone, which
// read a table row for every entry passed over.
constexpr std::string_view kSearchIndexes =
    "DROP INDEX IF EXISTS files_name_rows;\n"
    "CREATE INDEX IF NOT EXISTS files_name_covering ON files(name, id, dir, is_dir, size, mtime);\n"
    "DROP INDEX IF EXISTS files_mtime;\n"
    "CREATE INDEX IF NOT EXISTS files_recent ON files(mtime, ext, is_dir, size, dir);\n";
constexpr std::string_view kQueueIndex =
    "CREATE INDEX IF NOT EXISTS files_pending_recent ON files(content_state, mtime) WHERE content_state = 0;\n";
constexpr std::string_view kLookupIndexes =
    "CREATE INDEX IF NOT EXISTS files_name ON files(name);\n"
    "CREATE INDEX IF NOT EXISTS files_ino ON files(dev, ino);\n";
constexpr std::string_view kDropLookupIndexes =
    "DROP INDEX IF EXISTS files_name; DROP INDEX IF EXISTS files_ino; DROP INDEX IF EXISTS files_name_covering;\n"
    "DROP INDEX IF EXISTS files_name_rows; DROP INDEX IF EXISTS files_mtime; DROP INDEX IF EXISTS files_recent;\n"
    "DROP INDEX IF EXISTS files_pending_recent;\n";

constexpr std::string_view kPragmas =
    "PRAGMA journal_mode=WAL;\n"
    "PRAGMA synchronous=NORMAL;\n"
    "PRAGMA temp_store=MEMORY;\n"
    "PRAGMA cache_size=-16000;\n";

Result<int64_t> count_meta_tables(Connection& conn) {
  auto stmt = conn.prepare("SELECT count(*) FROM sqlite_schema WHERE name = 'meta'");
  if (!stmt) return fail(stmt.error());
  auto row = stmt->step();
  if (!row) return fail(row.error());
  if (!*row) return 0;
  return stmt->get_int64(0);
}

// The stored version counts as current when it reads as a number of 3 or more.
Result<bool> schema_is_current(Connection& conn) {
  auto version = meta_get(conn, kMetaSchemaVersion);
  if (!version) return fail(version.error());
  if (!*version) return false;
  auto n = parse_i64(**version);
  return n && *n >= kSchemaVersion;
}

Result<bool> files_has_rows(Connection& conn) {
  auto stmt = conn.prepare("SELECT EXISTS (SELECT 1 FROM files)");
  if (!stmt) return fail(stmt.error());
  auto row = stmt->step();
  if (!row) return fail(row.error());
  if (!*row) return false;
  auto n = stmt->get_int64(0);
  if (!n) return fail(n.error());
  return *n != 0;
}

// Some index of kLookupIndexes and kSearchIndexes is not there.
Result<bool> lookup_indexes_missing(Connection& conn) {
  auto stmt = conn.prepare(
      "SELECT count(*) FROM sqlite_schema WHERE type = 'index' "
      "AND name IN ('files_name', 'files_ino', 'files_name_covering', 'files_recent')");
  if (!stmt) return fail(stmt.error());
  auto row = stmt->step();
  if (!row) return fail(row.error());
  auto n = stmt->get_int64(0);
  if (!n) return fail(n.error());
  return *n < 4;
}

Status build_lookup_indexes(Connection& conn) {
  if (auto s = conn.exec(kLookupIndexes); !s) return s;
  return conn.exec(kSearchIndexes);
}

}  // namespace

Status add_lookup_indexes(Connection& conn) {
  auto missing = lookup_indexes_missing(conn);
  if (!missing) return fail(missing.error());
  if (!*missing) return conn.exec(kSearchIndexes);  // drops the replaced ones, when an old index has them
  // With temporary storage in memory, SQLite's sorter keeps every key in a
  // heap block of its own and sorts one linked list of a million of them; with
  // temporary files it sorts runs of one cache's size in place and merges
  // them, a third less time for the four builds. The files are SQLite's own,
  // owner-only and deleted as they are opened. Should they fail (no writable
  // temporary folder), the builds run again in memory.
  Status built = conn.exec("PRAGMA temp_store=FILE");
  if (built) built = build_lookup_indexes(conn);
  if (auto s = conn.exec("PRAGMA temp_store=MEMORY"); !s) return s;
  return built ? built : build_lookup_indexes(conn);
}

Result<bool> drop_lookup_indexes_when_empty(Connection& conn) {
  auto rows = files_has_rows(conn);
  if (!rows) return fail(rows.error());
  if (*rows) return false;
  if (auto s = conn.exec(kDropLookupIndexes); !s) return fail(s.error());
  return true;
}

Status add_queue_index(Connection& conn) { return conn.exec(kQueueIndex); }

Result<bool> quick_check(Connection& conn) {
  auto stmt = conn.prepare("PRAGMA quick_check(1)");
  if (!stmt) return fail(stmt.error());
  auto row = stmt->step();
  if (!row) return fail(row.error());
  return *row && stmt->column_text(0) == "ok";
}

std::string_view creation_batch() { return kCreationBatch; }
std::string_view drop_batch() { return kDropBatch; }

Result<Connection> open(const std::string& path) {
  if (auto v = check_sqlite_version(); !v) return fail(v.error());
  auto conn = Connection::open_with_flags(
      path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
  if (!conn) return conn;
  if (sqlite3_busy_timeout(conn->handle(), 5000) != SQLITE_OK) return fail(conn->last_error());
  if (auto s = conn->exec(kPragmas); !s) return fail(s.error());  // the connection closes with it
  if (auto s = add_sql_functions(*conn); !s) return fail(s.error());
  return conn;
}

Status migrate(Connection& conn) {
  auto tables = count_meta_tables(conn);
  if (!tables) return fail(tables.error());
  if (*tables != 0) {
    auto current = schema_is_current(conn);
    if (!current) return fail(current.error());
    if (!*current) {
      if (auto s = conn.exec(kDropBatch); !s) return s;
      if (auto s = meta_set(conn, kMetaSchemaVersion, std::to_string(kSchemaVersion)); !s) return s;
    }
  }
  if (auto s = conn.exec(kCreationBatch); !s) return s;
  if (auto s = keep_row_counts(conn); !s) return s;
  auto rows = files_has_rows(conn);
  if (!rows) return fail(rows.error());
  if (*rows) {
    if (auto s = add_lookup_indexes(conn); !s) return s;
  }
  auto stmt = conn.prepare("INSERT OR IGNORE INTO meta(key, value) VALUES ('schema_version', ?1)");
  if (!stmt) return fail(stmt.error());
  if (auto s = stmt->bind_text(1, std::to_string(kSchemaVersion)); !s) return s;
  if (auto r = stmt->run(); !r) return fail(r.error());
  return {};
}

Result<std::optional<std::string>> meta_get(Connection& conn, std::string_view key) {
  auto stmt = conn.prepare("SELECT value FROM meta WHERE key = ?1");
  if (!stmt) return fail(stmt.error());
  if (auto s = stmt->bind_text(1, key); !s) return fail(s.error());
  auto row = stmt->step();
  if (!row) return fail(row.error());
  if (!*row) return std::optional<std::string>();
  auto value = stmt->get_text(0);
  if (!value) return fail(value.error());
  return std::optional<std::string>(std::move(*value));
}

Status meta_set(Connection& conn, std::string_view key, std::string_view value) {
  auto stmt = conn.prepare(
      "INSERT INTO meta(key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value");
  if (!stmt) return fail(stmt.error());
  if (auto s = stmt->bind_text(1, key); !s) return s;
  if (auto s = stmt->bind_text(2, value); !s) return s;
  if (auto r = stmt->run(); !r) return fail(r.error());
  return {};
}

Result<std::optional<int64_t>> dir_id(Connection& conn, std::string_view path) {
  auto stmt = conn.prepare_cached("SELECT id FROM dirs WHERE path = ?1");
  if (!stmt) return fail(stmt.error());
  if (auto s = (*stmt)->bind_text(1, path); !s) return fail(s.error());
  auto row = (*stmt)->step();
  if (!row) return fail(row.error());
  if (!*row) return std::optional<int64_t>();
  auto id = (*stmt)->get_int64(0);
  if (!id) return fail(id.error());
  return std::optional<int64_t>(*id);
}

ContentState initial_content_state(std::string_view name, bool is_dir) {
  auto ext = exclude::extension(name);
  if (is_dir) return ext && extract::is_iwork(*ext) ? kPending : kSkipped;
  if (ext) return extract::is_extractable(*ext) ? kPending : kSkipped;
  return extract::maybe_text_without_extension(name) ? kPending : kSkipped;
}

int64_t now_secs() { return platform::real_clock().system_secs(); }

std::optional<int64_t> parse_i64(std::string_view text) {
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-') || text.starts_with('+')) return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace ferrow::db
