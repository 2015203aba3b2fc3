// Failures of the index's own storage, told apart from failures of what is
// being indexed. A full disk or an I/O error on the index is never the fault
// of a document or a folder, and a damaged index file costs a rebuild, never
// a wrong answer. Every error reply of the engine whose message names one of
// these carries it under the key "fault" beside "error", so callers can wait
// for space or offer a rebuild instead of blaming a file.
#pragma once

#include <optional>
#include <string_view>

namespace ferrow::db {

enum class StorageFault {
  kFull,     // SQLITE_FULL: the disk (or quota) holding the index is full
  kIo,       // SQLITE_IOERR: reading or writing the index failed
  kDamaged,  // SQLITE_CORRUPT, SQLITE_NOTADB: the file is damaged or not an index
};

// The fault a database message names, by SQLite's own texts for those codes
// (and, for the index's folder, the system's texts of ENOSPC, EDQUOT and
// EIO). A caller may have put a path and ": " in front, so a text counts
// where the message ends with it; a damaged schema's text ("malformed
// database schema (...)...") counts where it begins. None for any other
// message.
std::optional<StorageFault> storage_fault(std::string_view message);

// SQLite's own text for a damaged file, for damage found otherwise (a failed
// check of the file).
inline constexpr std::string_view kMalformed = "database disk image is malformed";

// The value of the reply key "fault": "disk_full", "io_error" or "damaged".
std::string_view storage_fault_name(StorageFault fault);

}  // namespace ferrow::db
