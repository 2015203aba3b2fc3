/*
 * Answers with row counts read through a reader, so a scan holding the writer does not block them,
 * joined with file sizes and the engine's in-memory state. The parts are read one after another,
 * not as one snapshot, so they may differ slightly in age.
 */
#include <sys/stat.h>

#include "db/schema.h"
#include "engine/engine.h"

namespace ferrow::engine {

namespace {

uint64_t file_bytes(const std::string& path) {
  struct stat st;
  // Zero when stat fails: the log and shared memory may not exist.
  return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

}  // namespace

Reply Engine::stats() {
  if (auto damaged = damaged_reply()) return *damaged;
  // Counts that cannot be read are an error, never zeros: an index that
  // cannot be read must not look empty.
  auto read = with_reader(std::nullopt, [](db::Connection& c) { return db::counts(c); });
  if (!read) return error_reply(read.error());
  const db::Counts& counts = *read;
  uint64_t db_bytes = file_bytes(db_path_) + file_bytes(db_path_ + "-wal") + file_bytes(db_path_ + "-shm");

  Reply answer = Reply::object();
  // Held until the return, so roots and exclusions come from the same rules.
  std::shared_lock rules_lock(rules_mu_);
  {
    std::lock_guard lock(errors_mu_);
    answer["recent_errors"] = recent_errors_;
  }
  answer["files"] = counts.files;
  answer["dirs"] = counts.dirs;
  answer["content_pending"] = counts.pending;
  answer["content_indexed"] = counts.indexed;
  answer["errors"] = counts.errors;
  answer["cloud_only"] = counts.cloud_only;
  answer["too_large"] = counts.too_large;
  {
    std::shared_lock lock(catalog_mu_);
    answer["apps"] = uint64_t{catalog_.apps.size()};
  }
  answer["db_bytes"] = db_bytes;
  answer["roots"] = rules_.roots;
  answer["exclusions"] = rules_.exclude_paths;
  // Also true while a scan or batch still waits for the writer.
  answer["scan_in_progress"] = scans_in_progress_.load() > 0;
  {
    std::shared_lock lock(volumes_mu_);
    answer["offline_volumes"] = offline_volumes_;
  }
  return answer;
}

}  // namespace ferrow::engine
