// The core's exported C interface as a table: one virtual per fw_ function,
// with the same name and arguments. The application reaches the core only
// through an EngineApi (in practice through Core, app/shell/core.h), so that
// tests can put a scripted engine in its place
// (app/tests/support/fake_engine_api.h).
//
// The contracts are those of core/include/ferrow.h: every char* returned is
// owned by the caller and released exactly once with fw_string_free of the
// same table; calls on one handle may come from any thread.
#pragma once

#include <cstdint>

#include "ferrow.h"

namespace ferrow::app {

class EngineApi {
 public:
  virtual ~EngineApi() = default;

  virtual FwEngine* fw_engine_open(const char* db_path) = 0;
  virtual void fw_engine_close(FwEngine* engine) = 0;
  virtual void fw_string_free(char* text) = 0;

  virtual char* fw_configure(FwEngine* engine, const char* json) = 0;
  virtual char* fw_scan_roots(FwEngine* engine) = 0;
  virtual char* fw_apply_events(FwEngine* engine, const char* json) = 0;
  virtual char* fw_index_content(FwEngine* engine, uint32_t batch_files, uint32_t budget_ms) = 0;
  virtual void fw_cancel_indexing(FwEngine* engine) = 0;
  virtual void fw_set_paused(FwEngine* engine, bool paused) = 0;
  virtual void fw_set_volume_online(FwEngine* engine, const char* path, bool online) = 0;

  virtual void fw_begin_query(FwEngine* engine, uint64_t generation) = 0;
  virtual char* fw_search_names(FwEngine* engine, const char* query, uint32_t limit, uint64_t generation) = 0;
  virtual char* fw_search_content(FwEngine* engine, const char* query, uint32_t limit, uint64_t generation) = 0;
  virtual char* fw_search_apps(FwEngine* engine, const char* query, uint32_t limit) = 0;
  virtual char* fw_apps_refresh(FwEngine* engine, const char* folders_json) = 0;
  virtual char* fw_parse_query(const char* query) = 0;

  virtual char* fw_stats(FwEngine* engine) = 0;
  virtual char* fw_meta_get(FwEngine* engine, const char* key) = 0;
  virtual char* fw_meta_set(FwEngine* engine, const char* key, const char* value) = 0;
  virtual char* fw_wipe(FwEngine* engine) = 0;

  // For a launch whose fw_engine_open gave no engine. fw_index_probe opens
  // and closes the index at db_path as fw_engine_open would and answers
  // {"ok":true} or the error, with "fault":"damaged" when a new file would
  // help (and "disk_full"/"io_error" when those are why; no fault when the
  // folder or file cannot be written for another reason).
  // fw_index_set_aside renames the index and its -wal/-shm to
  // "<db_path>.damaged" (-wal, -shm) and answers {"ok":true,"set_aside":...}.
  virtual char* fw_index_probe(const char* db_path) = 0;
  virtual char* fw_index_set_aside(const char* db_path) = 0;
};

// The table pointing at the linked core. Stateless; lives for the process.
EngineApi& realEngineApi();

}  // namespace ferrow::app
