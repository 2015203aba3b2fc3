// The rows of the folder a walk is reading, read with one statement when it
// enters the folder, so that its unchanged entries (nearly every entry of a
// rescan) are found without a statement each and stamped together.
//
// Runs on the writer connection inside the walk's transaction; the walker
// stamps what it took before every commit (flush).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "db/upsert.h"
#include "util/result.h"

namespace ferrow::db {

class FolderRows {
 public:
  // A folder holding more rows is not read ahead, so that memory stays
  // bounded whatever a folder holds.
  static constexpr size_t kMaxRows = 65536;

  // Reads the rows of the folder with this dirs id, dropping what was held.
  Status load(Connection& conn, int64_t dir_id);
  // The entry has a row under its exact name with its kind, size, time,
  // device and inode: the row is held for the next flush, which stamps it as
  // the upsert of an unchanged entry would. False leaves the entry to the
  // upsert.
  bool take_unchanged(const Entry& entry);
  // Stamps the rows taken since the last flush with generation.
  Status flush(Connection& conn, int64_t generation);
  // Drops the rows, taken or not, without writing (after a rollback, or once
  // the folder is done and flushed).
  void clear();

 private:
  struct Known {
    std::string name;
    StoredStatus status;
    bool taken = false;
  };

  int64_t dir_id_ = 0;
  std::vector<Known> rows_;  // in byte order of name
  std::vector<int64_t> taken_;  // ids taken since the last flush
  size_t taken_before_ = 0;  // taken and flushed already
};

}  // namespace ferrow::db
