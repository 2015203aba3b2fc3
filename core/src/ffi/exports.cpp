// The exported functions. Each reads its arguments, calls one engine
// operation and answers through the frame.
#include <cstdlib>

#include "engine/engine.h"
#include "ferrow.h"
#include "ffi/frame.h"
#include "query.h"

using ferrow::engine::Engine;
using ferrow::engine::error_reply;
using ferrow::engine::Reply;
using ferrow::ffi::answer;
using ferrow::ffi::engine_of;
using ferrow::ffi::swallow;
using ferrow::ffi::text_arg;

namespace {

constexpr const char* kNullPath = "null path";

// A JSON array of texts; null, or anything else, is the empty list (the
// default folders).
std::vector<std::string> folder_list(const char* json) {
  // All or nothing: a single element that is not a string discards the folders gathered before it,
  // so ["/a", 1] gives the empty list.
  if (json == nullptr) return {};
  auto value = ferrow::ffi::read_json_value(text_arg(json));
  if (!value || !value->is_array()) return {};
  std::vector<std::string> folders;
  for (const auto& folder : *value) {
    if (!folder.is_string()) return {};
    folders.push_back(folder.get<std::string>());
  }
  return folders;
}

}  // namespace

extern "C" {

// Has no reply text to carry an error, so a null path, a failed open and an exception all come
// back as a null handle. On success the caller owns the engine until fw_engine_close.
FwEngine* fw_engine_open(const char* db_path) {
  if (db_path == nullptr) return nullptr;
  try {
    auto engine = Engine::open(text_arg(db_path));
    return engine ? ferrow::ffi::handle_of(engine->release()) : nullptr;
  } catch (...) {
    return nullptr;
  }
}

void fw_engine_close(FwEngine* engine) {
  if (engine == nullptr) return;
  // The handle is the Engine pointer itself, so taking it into a unique_ptr destroys the engine.
  // The handle must not be used or closed again afterwards.
  swallow([&] { std::unique_ptr<Engine> owned(&engine_of(engine)); });
}

// Must stay std::free, the counterpart of the realloc in the reply writer's buffer; null is
// accepted, as free ignores it.
void fw_string_free(char* text) { std::free(text); }

char* fw_configure(FwEngine* engine, const char* json) {
  return answer(engine, [&](Engine& e) {
    // Null and unparsable text both become nullopt and are refused here. Any value that parses is
    // passed on to configure, whatever its JSON type.
    auto patch = json == nullptr ? std::nullopt : ferrow::ffi::read_json_value(text_arg(json));
    if (!patch) return error_reply("config must be a JSON object");
    return e.configure(std::move(*patch));
  });
}

char* fw_scan_roots(FwEngine* engine) {
  return answer(engine, [&](Engine& e) { return e.scan_roots(); });
}

char* fw_apply_events(FwEngine* engine, const char* json) {
  return answer(engine, [&](Engine& e) {
    // Read before the paused test: an unreadable list is refused even then.
    constexpr const char* kUnreadable = "events must be a JSON array of {path, recursive}";
    if (json == nullptr) return error_reply(kUnreadable);
    auto events = ferrow::db::events_from_text(text_arg(json));
    if (!events) return error_reply(kUnreadable);
    return e.apply_events(*events);
  });
}

char* fw_index_content(FwEngine* engine, uint32_t batch_files, uint32_t budget_ms) {
  return answer(engine, [&](Engine& e) { return e.index_content(batch_files, budget_ms); });
}

void fw_cancel_indexing(FwEngine* engine) {
  // Runs outside answer and swallow, so an exception from cancel_indexing would not be caught
  // before the C boundary.
  if (engine != nullptr) engine_of(engine).cancel_indexing();
}

void fw_set_paused(FwEngine* engine, bool paused) {
  if (engine != nullptr) engine_of(engine).set_paused(paused);
}

void fw_set_volume_online(FwEngine* engine, const char* path, bool online) {
  if (path == nullptr) return;
  // Copying the path allocates and can throw, hence the swallow, which the setters taking only
  // plain numbers or flags do without.
  swallow([&] {
    std::string volume = text_arg(path);
    if (engine != nullptr) engine_of(engine).set_volume_online(volume, online);
  });
}

void fw_begin_query(FwEngine* engine, uint64_t generation) {
  if (engine != nullptr) engine_of(engine).begin_query(generation);
}

char* fw_search_names(FwEngine* engine, const char* query, uint32_t limit, uint64_t generation) {
  // A null query is searched as the empty text, because text_arg maps null to an empty string; the
  // same holds for the content and app searches.
  return answer(engine, [&](Engine& e) { return e.search_names(text_arg(query), limit, generation); });
}

char* fw_search_content(FwEngine* engine, const char* query, uint32_t limit, uint64_t generation) {
  return answer(engine, [&](Engine& e) { return e.search_content(text_arg(query), limit, generation); });
}

char* fw_search_apps(FwEngine* engine, const char* query, uint32_t limit) {
  return answer(engine, [&](Engine& e) { return e.search_apps(text_arg(query), limit); });
}

char* fw_apps_refresh(FwEngine* engine, const char* folders_json) {
  return answer(engine, [&](Engine& e) { return e.apps_refresh(folder_list(folders_json)); });
}

char* fw_parse_query(const char* query) {
  // Needs no engine, so it uses the form of answer that has no null-handle test.
  return answer([&] { return ferrow::query::query_to_json(ferrow::query::parse(text_arg(query))); });
}

char* fw_stats(FwEngine* engine) {
  return answer(engine, [&](Engine& e) { return e.stats(); });
}

char* fw_meta_get(FwEngine* engine, const char* key) {
  return answer(engine, [&](Engine& e) { return e.meta_get(text_arg(key)); });
}

char* fw_meta_set(FwEngine* engine, const char* key, const char* value) {
  // A null key or value is not refused but reaches the engine as empty text.
  return answer(engine, [&](Engine& e) { return e.meta_set(text_arg(key), text_arg(value)); });
}

char* fw_wipe(FwEngine* engine) {
  return answer(engine, [&](Engine& e) { return e.wipe(); });
}

char* fw_index_probe(const char* db_path) {
  return answer([&] {
    // Tested explicitly, because text_arg would turn null into an empty path and the probe would
    // run on that.
    if (db_path == nullptr) return error_reply(kNullPath);
    return ferrow::engine::probe_index(text_arg(db_path));
  });
}

char* fw_index_set_aside(const char* db_path) {
  return answer([&] {
    if (db_path == nullptr) return error_reply(kNullPath);
    auto aside = ferrow::engine::set_aside_index(text_arg(db_path));
    // Success carries the value set_aside_index returned under "set_aside"; failure passes its
    // error text on in the usual error envelope.
    return aside ? Reply{{"ok", true}, {"set_aside", *aside}} : error_reply(aside.error());
  });
}

}  // extern "C"
