/*
 * Wraps SQLite's C calls so that failures come back as a Status or Result with a message. A
 * statement from prepare_cached is taken out of the connection's cache, used, then reset and put
 * back at the front when its CachedStmt goes out of scope. The transaction guards run their SQL
 * through Connection::exec and ask in_transaction before they roll back. Guards and borrowed
 * statements point at the connection or its cache, so they must be gone before it closes.
 */
#include "db/sqlite.h"

#include <sqlite3.h>

#include "util/unicode.h"

namespace ferrow::db {

// ---- Stmt -----------------------------------------------------------------

Stmt& Stmt::operator=(Stmt&& o) noexcept {
  if (this != &o) {
    if (stmt_) sqlite3_finalize(stmt_);
    stmt_ = std::exchange(o.stmt_, nullptr);
    db_ = o.db_;
  }
  return *this;
}

Stmt::~Stmt() {
  if (stmt_) sqlite3_finalize(stmt_);
}

std::string Stmt::error() const { return sqlite3_errmsg(db_); }

Status Stmt::bind_int64(int index, int64_t value) {
  if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) return fail(error());
  return {};
}

Status Stmt::bind_double(int index, double value) {
  if (sqlite3_bind_double(stmt_, index, value) != SQLITE_OK) return fail(error());
  return {};
}

Status Stmt::bind_text(int index, std::string_view value) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the caller's view may end
  // before the statement runs.
  if (sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK) {
    return fail(error());
  }
  return {};
}

Status Stmt::bind_blob(int index, std::string_view bytes) {
  // A null data pointer would bind NULL; an empty blob must stay a blob.
  static const char kEmpty = 0;
  const void* data = bytes.empty() ? &kEmpty : bytes.data();
  if (sqlite3_bind_blob64(stmt_, index, data, bytes.size(), SQLITE_TRANSIENT) != SQLITE_OK) return fail(error());
  return {};
}

Status Stmt::bind_null(int index) {
  if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) return fail(error());
  return {};
}

int Stmt::parameter_count() const { return sqlite3_bind_parameter_count(stmt_); }

Result<bool> Stmt::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return fail(error());
}

Result<int64_t> Stmt::run() {
  for (;;) {
    auto row = step();
    if (!row) return fail(row.error());
    if (!*row) break;
  }
  // The count belongs to the connection's last finished INSERT, UPDATE or DELETE; after any other
  // statement it is still the earlier one's.
  return sqlite3_changes64(db_);
}

void Stmt::reset() { sqlite3_reset(stmt_); }

void Stmt::clear_bindings() { sqlite3_clear_bindings(stmt_); }

int Stmt::column_type(int col) const { return sqlite3_column_type(stmt_, col); }

int64_t Stmt::column_int64(int col) const { return sqlite3_column_int64(stmt_, col); }

std::string_view Stmt::column_text(int col) const {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
  // Read after the text, because sqlite3_column_text may first convert the value to UTF-8 and so
  // change its length. The view ends with the next step or reset.
  int n = sqlite3_column_bytes(stmt_, col);
  return p ? std::string_view(p, static_cast<size_t>(n)) : std::string_view();
}

Error Stmt::type_error(int col, const char* wanted) const {
  static const char* const kNames[] = {"", "Integer", "Real", "Text", "Blob", "Null"};
  int t = sqlite3_column_type(stmt_, col);
  const char* name = sqlite3_column_name(stmt_, col);
  return "invalid column type " + std::string(t >= 1 && t <= 5 ? kNames[t] : "?") + " at index " +
         std::to_string(col) + " (" + (name ? name : "?") + "), expected " + wanted;
}

Result<int64_t> Stmt::get_int64(int col) const {
  // Checked first because SQLite converts without complaint: the text 'abc' read as an integer
  // would come back as 0.
  if (sqlite3_column_type(stmt_, col) != SQLITE_INTEGER) return fail(type_error(col, "Integer"));
  return sqlite3_column_int64(stmt_, col);
}

Result<double> Stmt::get_double(int col) const {
  int t = sqlite3_column_type(stmt_, col);
  if (t != SQLITE_FLOAT && t != SQLITE_INTEGER) return fail(type_error(col, "Real"));
  return sqlite3_column_double(stmt_, col);
}

Result<std::string> Stmt::get_text(int col) const {
  if (sqlite3_column_type(stmt_, col) != SQLITE_TEXT) return fail(type_error(col, "Text"));
  std::string_view v = column_text(col);
  // SQLite stores text bytes unchecked, so a TEXT value can still hold invalid UTF-8.
  if (!unicode::is_valid_utf8(v)) return fail("invalid UTF-8 in column " + std::to_string(col));
  return std::string(v);
}

Result<std::string> Stmt::get_blob(int col) const {
  if (sqlite3_column_type(stmt_, col) != SQLITE_BLOB) return fail(type_error(col, "Blob"));
  const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, col));
  int n = sqlite3_column_bytes(stmt_, col);
  // SQLite returns a null pointer for a blob of zero length, which is a valid empty value here.
  return p ? std::string(p, static_cast<size_t>(n)) : std::string();
}

// ---- StatementCache ----------------------------------------------------------

CachedStmt::~CachedStmt() {
  if (slot_.empty()) return;
  Stmt& stmt = slot_.front().second;
  stmt.reset();
  stmt.clear_bindings();
  cache_->give_back(std::move(slot_));
}

StatementCache::Slot StatementCache::take(std::string_view sql) {
  Slot out;
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->first == sql) {
      // The iterator now belongs to out, so the loop must end here. While the statement is lent, a
      // second request for the same SQL misses and prepares another.
      out.splice(out.begin(), entries_, it);
      break;
    }
  }
  return out;
}

void StatementCache::give_back(Slot slot) {
  entries_.splice(entries_.begin(), slot);
  while (entries_.size() > capacity_) entries_.pop_back();
}

// ---- Connection -------------------------------------------------------------

Connection::Connection(sqlite3* db) : db_(db), cache_(std::make_unique<StatementCache>(kStatementCacheCapacity)) {}

// The cache stays at its heap address, so statements lent out before the move still find it;
// transaction guards hold the Connection's own address and do not follow.
Connection::Connection(Connection&& o) noexcept
    : db_(std::exchange(o.db_, nullptr)), cache_(std::move(o.cache_)), memos_(std::move(o.memos_)) {}

Connection& Connection::operator=(Connection&& o) noexcept {
  if (this != &o) {
    close();
    db_ = std::exchange(o.db_, nullptr);
    cache_ = std::move(o.cache_);
    memos_ = std::move(o.memos_);
  }
  return *this;
}

Connection::~Connection() { close(); }

void Connection::close() {
  // Memos go while the database is still open, since an object kept there may need it in its
  // destructor. A second close finds everything empty and does nothing.
  memos_.clear();
  if (cache_) cache_->clear();  // statements first: sqlite3_close refuses open ones
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
}

Result<Connection> Connection::open_with_flags(const std::string& path, int flags) {
  // c_str() would end at the nul byte and open a file under the shortened name.
  if (auto pos = path.find('\0'); pos != std::string::npos) {
    return fail("nul byte found in the database path at position " + std::to_string(pos));
  }
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open usually still yields a handle, which holds the message and must be closed.
    std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close(db);
    return fail(msg);
  }
  return Connection(db);
}

Status Connection::exec(std::string_view batch) {
  std::string sql(batch);
  char* err = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    // Copied before sqlite3_free. Statements of the batch ahead of the failing one have already
    // run.
    std::string msg = err ? err : sqlite3_errmsg(db_);
    sqlite3_free(err);
    return fail(msg);
  }
  return {};
}

Result<Stmt> Connection::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), 0, &stmt, nullptr);
  if (rc != SQLITE_OK) return fail(std::string(sqlite3_errmsg(db_)));
  if (stmt == nullptr) return fail("empty statement");
  return Stmt(stmt, db_);
}

Result<CachedStmt> Connection::prepare_cached(std::string_view sql) {
  StatementCache::Slot slot = cache_->take(sql);
  if (slot.empty()) {
    sqlite3_stmt* stmt = nullptr;
    // The flag tells SQLite that the statement will be kept for long. It enters the cache only
    // when its CachedStmt is dropped.
    int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                                nullptr);
    if (rc != SQLITE_OK) return fail(std::string(sqlite3_errmsg(db_)));
    if (stmt == nullptr) return fail("empty statement");
    slot.emplace_back(std::string(sql), Stmt(stmt, db_));
  }
  return CachedStmt(std::move(slot), cache_.get());
}

bool Connection::in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }

int64_t Connection::changes() const { return sqlite3_changes64(db_); }

int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }

std::string Connection::last_error() const { return sqlite3_errmsg(db_); }

// ---- Transaction ------------------------------------------------------------

Result<Transaction> Transaction::begin(Connection& conn) {
  if (auto s = conn.exec(kBeginWrite); !s) return fail(s.error());
  return Transaction(&conn);
}

Transaction::~Transaction() {
  // SQLite may end the transaction itself on some errors, a full disk for one, and a ROLLBACK
  // would then fail.
  if (conn_ && conn_->in_transaction()) (void)conn_->exec("ROLLBACK");
}

Status Transaction::commit() {
  // Cleared first, so the destructor does nothing afterwards and a second commit succeeds without
  // effect.
  Connection* conn = std::exchange(conn_, nullptr);
  if (conn == nullptr) return {};
  auto s = conn->exec("COMMIT");
  if (!s && conn->in_transaction()) (void)conn->exec("ROLLBACK");
  return s;
}

// ---- ReadSnapshot -------------------------------------------------------------

Result<ReadSnapshot> ReadSnapshot::begin(Connection& conn) {
  // BEGIN alone reads nothing; the first read fixes the state.
  if (auto s = conn.exec("BEGIN; SELECT 1 FROM sqlite_schema LIMIT 1"); !s) {
    // BEGIN may have succeeded before the read failed, and no guard exists yet to end it.
    if (conn.in_transaction()) (void)conn.exec("ROLLBACK");
    return fail(s.error());
  }
  return ReadSnapshot(&conn);
}

ReadSnapshot::~ReadSnapshot() {
  if (conn_ == nullptr || !conn_->in_transaction()) return;
  if (!conn_->exec("COMMIT")) (void)conn_->exec("ROLLBACK");
}

// ---- Version ----------------------------------------------------------------

std::string sqlite_version() { return sqlite3_libversion(); }

Status check_sqlite_version() {
  // The number is major x 1000000 + minor x 1000 + patch, so 3.43.0 is 3043000.
  if (sqlite3_libversion_number() < 3043000) {
    return fail("SQLite 3.43 or later is needed for the index; this program runs with SQLite " + sqlite_version());
  }
  return {};
}

}  // namespace ferrow::db
