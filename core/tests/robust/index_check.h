// Helpers of the robustness tests: a tree of files to index, and the checks
// an index must pass whatever happened to the process that wrote it.
#pragma once

#include <cstdint>
#include <string>

#include "support/temp_dir.h"

namespace ferrow::testing {

// Writes dirs folders of files_per_dir text files each under root (a path
// relative to dir), two levels deep. Returns the number of entries written,
// folders included, below root.
int64_t write_tree(const TempDir& dir, const std::string& root, int dirs, int files_per_dir,
                   const std::string& tag = "alpha");

// Problems of the index database at db_path, one per line; empty when it
// passes SQLite's integrity check, the name index agrees with `files`, the
// content index is sound, and no text, name or file row lacks what it hangs
// on. Opens its own connection; the engine may stay open but idle.
std::string index_problems(const std::string& db_path);

// A single integer from SQL on the index, or -1 on failure.
int64_t index_count(const std::string& db_path, const std::string& sql);

}  // namespace ferrow::testing
