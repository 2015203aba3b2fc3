// A small index built by the walker over a real folder tree, searched through
// a second, query-only connection as the engine's readers are.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/scan.h"
#include "excerpt.h"
#include "exclude.h"
#include "index_fixture.h"

namespace ferrow::db {

class SearchIndexTest : public IndexTest {
 protected:
  void SetUp() override {
    IndexTest::SetUp();
    auto r = open(tmp_.join("index.sqlite"));
    ASSERT_TRUE(r) << r.error();
    reader_.emplace(std::move(*r));
    ASSERT_TRUE(reader_->exec("PRAGMA query_only=1;"));
  }

  Connection& reader() { return *reader_; }

  std::string at(std::string_view rel) const { return root_ + "/" + std::string(rel); }

  // A file under the tree, optionally with its modification time.
  std::string file(std::string_view rel, std::string_view bytes = "", std::optional<int64_t> mtime_secs = {}) {
    std::string p = tmp_.write("tree/" + std::string(rel), bytes);
    if (mtime_secs) {
      timespec times[2] = {{*mtime_secs, 0}, {*mtime_secs, 0}};
      EXPECT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << p;
    }
    return p;
  }
  std::string folder(std::string_view rel) { return tmp_.mkdir("tree/" + std::string(rel)); }

  // A full scan of the tree on the writer connection.
  void scan() {
    exclude::Config config;
    config.roots = {root_};
    std::atomic<bool> cancel{false};
    auto r = scan_roots(conn(), exclude::Rules(config), cancel, 100);
    ASSERT_TRUE(r) << r.error();
  }

  int64_t id_of(std::string_view rel) {
    auto [dir, name] = split_path(at(rel));
    auto s = conn().prepare(
        "SELECT f.id FROM files f JOIN dirs d ON d.id = f.dir WHERE d.path = ?1 AND f.name = ?2 COLLATE BINARY");
    EXPECT_TRUE(s && s->bind_text(1, dir) && s->bind_text(2, name));
    EXPECT_TRUE(s->step().value_or(false)) << rel << " is not indexed";
    return s->column_int64(0);
  }

  // The entry's body in the content index and its stored text, as a content
  // batch leaves them.
  void index_text(std::string_view rel, std::string_view body) {
    const int64_t id = id_of(rel);
    auto b = conn().prepare("INSERT INTO bodies(rowid, body) VALUES (?1, ?2)");
    ASSERT_TRUE(b && b->bind_int64(1, id) && b->bind_text(2, body) && b->run());
    auto t = conn().prepare("INSERT INTO texts(id, z) VALUES (?1, ?2)");
    ASSERT_TRUE(t && t->bind_int64(1, id) && t->bind_blob(2, excerpt::compress(body)) && t->run());
    exec("UPDATE files SET content_state = 1 WHERE id = " + std::to_string(id));
  }

  // Paths relative to the tree; other paths unchanged.
  std::string rel(std::string_view path) const {
    std::string prefix = root_ + "/";
    return path.starts_with(prefix) ? std::string(path.substr(prefix.size())) : std::string(path);
  }

  // Statements of the connection that are still inside a read.
  static int busy_statements(Connection& c) {
    int n = 0;
    for (sqlite3_stmt* s = sqlite3_next_stmt(c.handle(), nullptr); s; s = sqlite3_next_stmt(c.handle(), s)) {
      if (sqlite3_stmt_busy(s)) ++n;
    }
    return n;
  }

  std::string root_ = tmp_.mkdir("tree");
  std::optional<Connection> reader_;
};

// While alive, the connection's progress handler interrupts every statement
// once it has run `steps` virtual-machine instructions, as the engine's does
// once a newer query has begun.
class Interrupter {
 public:
  explicit Interrupter(Connection& c, int steps = 1) : db_(c.handle()) {
    sqlite3_progress_handler(
        db_, steps, [](void*) { return 1; }, nullptr);
  }
  ~Interrupter() { sqlite3_progress_handler(db_, 0, nullptr, nullptr); }
  Interrupter(const Interrupter&) = delete;
  Interrupter& operator=(const Interrupter&) = delete;

 private:
  sqlite3* db_;
};

}  // namespace ferrow::db
