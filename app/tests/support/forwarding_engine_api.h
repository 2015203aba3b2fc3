// An EngineApi that passes every call to another (the linked core unless
// told otherwise); tests and benchmarks override the calls they watch.
#pragma once

#include "app/platform/engine_api.h"

namespace ferrow::app::testing {

// Hands each call's arguments to the wrapped object and returns its answer unchanged, so a
// subclass that overrides one call keeps the inner behaviour for the others and can still reach
// the inner result through the base version. No state is kept between calls. An engine handle that
// comes out of one call belongs to the inner object and has to go back to the same one.
class ForwardingEngineApi : public EngineApi {
 public:
  // Keeps a reference, not a copy, so `inner` must outlive this object. It may itself be a
  // forwarding object, which lets overrides be stacked.
  explicit ForwardingEngineApi(EngineApi& inner = realEngineApi()) : inner_(inner) {}

  FwEngine* fw_engine_open(const char* p) override { return inner_.fw_engine_open(p); }
  void fw_engine_close(FwEngine* e) override { inner_.fw_engine_close(e); }
  // Strings reach the caller untouched, so the inner object frees what it handed out. A subclass
  // that returns a string of its own making must see that this call can free it.
  void fw_string_free(char* t) override { inner_.fw_string_free(t); }
  char* fw_configure(FwEngine* e, const char* j) override { return inner_.fw_configure(e, j); }
  char* fw_scan_roots(FwEngine* e) override { return inner_.fw_scan_roots(e); }
  char* fw_apply_events(FwEngine* e, const char* j) override { return inner_.fw_apply_events(e, j); }
  char* fw_index_content(FwEngine* e, uint32_t n, uint32_t ms) override { return inner_.fw_index_content(e, n, ms); }
  void fw_cancel_indexing(FwEngine* e) override { inner_.fw_cancel_indexing(e); }
  void fw_set_paused(FwEngine* e, bool p) override { inner_.fw_set_paused(e, p); }
  void fw_set_volume_online(FwEngine* e, const char* p, bool o) override { inner_.fw_set_volume_online(e, p, o); }
  void fw_begin_query(FwEngine* e, uint64_t g) override { inner_.fw_begin_query(e, g); }
  char* fw_search_names(FwEngine* e, const char* q, uint32_t l, uint64_t g) override {
    return inner_.fw_search_names(e, q, l, g);
  }
  char* fw_search_content(FwEngine* e, const char* q, uint32_t l, uint64_t g) override {
    return inner_.fw_search_content(e, q, l, g);
  }
  char* fw_search_apps(FwEngine* e, const char* q, uint32_t l) override { return inner_.fw_search_apps(e, q, l); }
  char* fw_apps_refresh(FwEngine* e, const char* j) override { return inner_.fw_apps_refresh(e, j); }
  char* fw_parse_query(const char* q) override { return inner_.fw_parse_query(q); }
  char* fw_stats(FwEngine* e) override { return inner_.fw_stats(e); }
  char* fw_meta_get(FwEngine* e, const char* k) override { return inner_.fw_meta_get(e, k); }
  char* fw_meta_set(FwEngine* e, const char* k, const char* v) override { return inner_.fw_meta_set(e, k, v); }
  char* fw_wipe(FwEngine* e) override { return inner_.fw_wipe(e); }
  char* fw_index_probe(const char* p) override { return inner_.fw_index_probe(p); }
  char* fw_index_set_aside(const char* p) override { return inner_.fw_index_set_aside(p); }

 private:
  EngineApi& inner_;
};

}  // namespace ferrow::app::testing
