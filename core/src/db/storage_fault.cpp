#include "db/storage_fault.h"

namespace ferrow::db {

std::optional<StorageFault> storage_fault(std::string_view message) {
  // sqlite3_errstr's texts; they are part of SQLite's interface and stable.
  constexpr std::pair<std::string_view, StorageFault> kEndings[] = {
      {"database or disk is full", StorageFault::kFull},
      {"disk I/O error", StorageFault::kIo},
      {kMalformed, StorageFault::kDamaged},
      {"file is not a database", StorageFault::kDamaged},
      // The system's texts (platform/os_error.h) where the index's folder
      // cannot be made: ENOSPC, EDQUOT, EIO.
      {"(os error 28)", StorageFault::kFull},
      {"(os error 122)", StorageFault::kFull},
      {"(os error 5)", StorageFault::kIo},
  };
  for (const auto& [text, fault] : kEndings) {
    if (message.ends_with(text)) return fault;
  }
  // A path may stand in front of it, as above.
  const size_t schema = message.find("malformed database schema (");
  if (schema == 0 || (schema != std::string_view::npos && message.substr(0, schema).ends_with(": "))) {
    return StorageFault::kDamaged;
  }
  return std::nullopt;
}

std::string_view storage_fault_name(StorageFault fault) {
  switch (fault) {
    case StorageFault::kFull:
      return "disk_full";
    case StorageFault::kIo:
      return "io_error";
    case StorageFault::kDamaged:
      return "damaged";
  }
  return "damaged";
}

}  // namespace ferrow::db
