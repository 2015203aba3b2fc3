/*
 * Connects the EngineApi table to the linked core: each override hands its arguments to the global
 * C function of the same name and returns the answer as it came. Nothing is copied, checked or
 * remembered here, so string ownership, null results and threading stay exactly as the core
 * defines them. Callers share one instance through realEngineApi().
 */
#include "app/platform/engine_api.h"

namespace ferrow::app {

namespace {

class RealEngineApi final : public EngineApi {
 public:
  // The leading :: picks the global C function; without it the name would find this member first
  // and the call would recurse without end. The same holds for every override below.
  FwEngine* fw_engine_open(const char* db_path) override { return ::fw_engine_open(db_path); }
  void fw_engine_close(FwEngine* engine) override { ::fw_engine_close(engine); }
  void fw_string_free(char* text) override { ::fw_string_free(text); }

  char* fw_configure(FwEngine* engine, const char* json) override { return ::fw_configure(engine, json); }
  char* fw_scan_roots(FwEngine* engine) override { return ::fw_scan_roots(engine); }
  char* fw_apply_events(FwEngine* engine, const char* json) override { return ::fw_apply_events(engine, json); }
  // Both numbers are uint32_t, so swapping them would still compile; the file count goes before
  // the milliseconds.
  char* fw_index_content(FwEngine* engine, uint32_t batch_files, uint32_t budget_ms) override {
    return ::fw_index_content(engine, batch_files, budget_ms);
  }
  void fw_cancel_indexing(FwEngine* engine) override { ::fw_cancel_indexing(engine); }
  void fw_set_paused(FwEngine* engine, bool paused) override { ::fw_set_paused(engine, paused); }
  void fw_set_volume_online(FwEngine* engine, const char* path, bool online) override {
    ::fw_set_volume_online(engine, path, online);
  }

  void fw_begin_query(FwEngine* engine, uint64_t generation) override { ::fw_begin_query(engine, generation); }
  char* fw_search_names(FwEngine* engine, const char* query, uint32_t limit, uint64_t generation) override {
    return ::fw_search_names(engine, query, limit, generation);
  }
  char* fw_search_content(FwEngine* engine, const char* query, uint32_t limit, uint64_t generation) override {
    return ::fw_search_content(engine, query, limit, generation);
  }
  char* fw_search_apps(FwEngine* engine, const char* query, uint32_t limit) override {
    return ::fw_search_apps(engine, query, limit);
  }
  char* fw_apps_refresh(FwEngine* engine, const char* folders_json) override {
    return ::fw_apps_refresh(engine, folders_json);
  }
  char* fw_parse_query(const char* query) override { return ::fw_parse_query(query); }

  char* fw_stats(FwEngine* engine) override { return ::fw_stats(engine); }
  char* fw_meta_get(FwEngine* engine, const char* key) override { return ::fw_meta_get(engine, key); }
  char* fw_meta_set(FwEngine* engine, const char* key, const char* value) override {
    return ::fw_meta_set(engine, key, value);
  }
  char* fw_wipe(FwEngine* engine) override { return ::fw_wipe(engine); }

  char* fw_index_probe(const char* db_path) override { return ::fw_index_probe(db_path); }
  char* fw_index_set_aside(const char* db_path) override { return ::fw_index_set_aside(db_path); }
};

}  // namespace

EngineApi& realEngineApi() {
  // Built once, on the first call, even when several threads arrive together; later calls return
  // the same object.
  static RealEngineApi api;
  return api;
}

}  // namespace ferrow::app
