// A thin RAII layer over the SQLite C interface: connections, prepared
// statements, a per-connection cache of prepared statements and a transaction
// guard. Every failure comes back as the database's message.
//
// Threading: a Connection has no mutex of its own (it is opened without
// SQLite's per-connection mutex). It may move between threads but must be used
// by one thread at a time; statements belong to their connection's thread.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include "util/result.h"

struct sqlite3;
struct sqlite3_stmt;

namespace ferrow::db {

class Connection;
class StatementCache;

// A prepared statement. Move-only; finalizes on destruction.
class Stmt {
 public:
  Stmt() = default;
  Stmt(sqlite3_stmt* stmt, sqlite3* db) : stmt_(stmt), db_(db) {}  // Takes ownership of stmt.
  Stmt(Stmt&& o) noexcept : stmt_(std::exchange(o.stmt_, nullptr)), db_(o.db_) {}
  Stmt& operator=(Stmt&& o) noexcept;
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  ~Stmt();

  // Parameters are numbered from 1.
  Status bind_int64(int index, int64_t value);
  Status bind_double(int index, double value);
  Status bind_text(int index, std::string_view value);
  Status bind_blob(int index, std::string_view bytes);  // an empty blob stays a blob, not NULL
  Status bind_null(int index);
  int parameter_count() const;

  // true: a row is ready; false: the statement is done.
  Result<bool> step();
  // Runs to completion, ignoring rows. Returns the rows changed.
  Result<int64_t> run();
  // Back to the start with bindings kept. Its return code only repeats the
  // last step's error (an interrupt included), so it is not reported.
  void reset();
  void clear_bindings();

  // Checked column readers: a value of another storage class is an error.
  Result<int64_t> get_int64(int col) const;
  Result<double> get_double(int col) const;
  Result<std::string> get_text(int col) const;  // must be TEXT holding valid UTF-8
  Result<std::string> get_blob(int col) const;  // must be BLOB
  // Unchecked access for hot loops: the column's storage class and raw views.
  int column_type(int col) const;  // SQLITE_INTEGER, SQLITE_TEXT, ...
  int64_t column_int64(int col) const;
  std::string_view column_text(int col) const;

  sqlite3_stmt* handle() const { return stmt_; }
  explicit operator bool() const { return stmt_ != nullptr; }

 private:
  std::string error() const;
  Error type_error(int col, const char* wanted) const;

  sqlite3_stmt* stmt_ = nullptr;
  sqlite3* db_ = nullptr;
};

// Least-recently-used cache of prepared statements keyed by SQL text.
class StatementCache {
 public:
  // A statement with its SQL, lent out as a one-element list: moving it
  // between the cache and a borrower splices the node, with no allocation.
  using Slot = std::list<std::pair<std::string, Stmt>>;

  explicit StatementCache(size_t capacity) : capacity_(capacity) {}
  // Removes and returns the cached statement for sql, or an empty slot.
  Slot take(std::string_view sql);
  void give_back(Slot slot);  // slot holds one statement
  void clear() { entries_.clear(); }
  size_t size() const { return entries_.size(); }

 private:
  size_t capacity_;
  Slot entries_;  // most recent first
};

// A statement lent by a connection's cache. When it goes out of scope it is
// reset (so it keeps no read snapshot open), its bindings cleared, and it goes
// back to the cache. Must not outlive its connection.
class CachedStmt {
 public:
  CachedStmt(StatementCache::Slot slot, StatementCache* cache)  // slot holds one statement
      : slot_(std::move(slot)), cache_(cache) {}
  CachedStmt(CachedStmt&& o) noexcept : slot_(std::move(o.slot_)), cache_(o.cache_) { o.slot_.clear(); }
  CachedStmt& operator=(CachedStmt&&) = delete;
  ~CachedStmt();

  Stmt* operator->() { return &slot_.front().second; }
  Stmt& operator*() { return slot_.front().second; }

 private:
  StatementCache::Slot slot_;
  StatementCache* cache_;
};

inline constexpr size_t kStatementCacheCapacity = 16;

// One database connection. Move-only; closes on destruction, after finalizing
// every cached statement.
class Connection {
 public:
  // Opens with the given sqlite3_open_v2 flags. Prefer db::open (schema.h),
  // which also applies the index's settings.
  static Result<Connection> open_with_flags(const std::string& path, int flags);

  Connection(Connection&& o) noexcept;
  Connection& operator=(Connection&& o) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // Runs one or more statements separated by ";" in autocommit mode.
  Status exec(std::string_view batch);
  // Prepares a fresh statement (finalized when dropped).
  Result<Stmt> prepare(std::string_view sql);
  // Lends a statement from the cache, preparing it on a miss.
  Result<CachedStmt> prepare_cached(std::string_view sql);
  StatementCache& cache() { return *cache_; }

  bool in_transaction() const;
  int64_t changes() const;
  int64_t last_insert_rowid() const;
  std::string last_error() const;
  sqlite3* handle() const { return db_; }

  // What a user keeps with the connection from one use to the next (a cache
  // that tells itself when it is stale, say): one object of each type, made
  // empty on first use and dropped with the connection.
  template <class T>
  T& memo();

 private:
  Connection(sqlite3* db);  // Takes ownership of db.
  void close();

  sqlite3* db_ = nullptr;
  std::unique_ptr<StatementCache> cache_;
  std::vector<std::pair<const std::type_info*, std::shared_ptr<void>>> memos_;
};

template <class T>
T& Connection::memo() {
  for (auto& [type, object] : memos_) {
    if (*type == typeid(T)) return *static_cast<T*>(object.get());
  }
  auto object = std::make_shared<T>();
  T& out = *object;
  memos_.emplace_back(&typeid(T), std::move(object));
  return out;
}

// The beginning of every transaction that writes: it takes the write lock
// at once. Another connection may hold that lock for a moment (a reader
// does, when it meets the write-ahead log's header half written); a
// transaction that has read already cannot wait for it, as SQLite calls the
// busy handler only for a transaction that holds nothing yet, and fails with
// "database is locked". Taken at the start, the busy timeout covers it.
inline constexpr std::string_view kBeginWrite = "BEGIN IMMEDIATE";

// A transaction that writes (kBeginWrite). Rolls back on destruction unless
// committed.
class Transaction {
 public:
  static Result<Transaction> begin(Connection& conn);
  Transaction(Transaction&& o) noexcept : conn_(std::exchange(o.conn_, nullptr)) {}
  Transaction& operator=(Transaction&&) = delete;
  ~Transaction();

  // Commits. When the commit fails and the connection is still inside a
  // transaction, rolls it back; the guard is done either way.
  Status commit();

 private:
  explicit Transaction(Connection* conn) : conn_(conn) {}
  Connection* conn_;
};

// A read transaction: from begin until the guard goes, every statement on
// the connection reads one committed state of the file, its schema
// included, whatever other connections commit meanwhile. Without it each
// statement reads the newest state: the folder of a file read by one may be
// gone for the next, and a full-text table connected just as another
// connection changes the schema fails ("vtable constructor failed"), since
// SQLite cannot reload a schema from inside that connect; within one state
// the schema it loads stays true. Ends when dropped, so the connection
// never keeps the state (nor the log) pinned.
class ReadSnapshot {
 public:
  static Result<ReadSnapshot> begin(Connection& conn);
  ReadSnapshot(ReadSnapshot&& o) noexcept : conn_(std::exchange(o.conn_, nullptr)) {}
  ReadSnapshot& operator=(ReadSnapshot&&) = delete;
  ~ReadSnapshot();

 private:
  explicit ReadSnapshot(Connection* conn) : conn_(conn) {}
  Connection* conn_;
};

// The SQLite library version this process runs with, e.g. "3.46.1".
std::string sqlite_version();
// Fails with a clear message when the running SQLite is older than 3.43.
Status check_sqlite_version();

}  // namespace ferrow::db
