/*
 * Wraps the exported C interface in an Engine that owns its handle and turns text replies into
 * JSON. Failures travel as values: take_reply makes an object with an "error" key, and
 * reply_status turns that into the status a measure carries. fresh_engine combines the helpers to
 * give each throughput run an empty, configured index.
 */
#include "ours.h"

#include <filesystem>

namespace ferrow::bench {
namespace {

// Takes ownership of text.
Json take_reply(char* text) {
  if (text == nullptr) return Json{{"error", "no reply"}};
  // Exceptions are switched off, so malformed text yields a discarded value and the text is still
  // freed.
  Json j = Json::parse(text, nullptr, false);
  fw_string_free(text);
  return j.is_discarded() ? Json{{"error", "reply is not JSON"}} : j;
}

std::atomic<uint64_t> g_generation{0};

}  // namespace

// The words "not available" anywhere in the message decide the status; {"error": "disk full"}
// gives "error: disk full". A reply that is no object counts as "ok".
std::string reply_status(const Json& reply) {
  if (!reply.is_object() || !reply.contains("error")) return "ok";
  const std::string message = reply["error"].is_string() ? reply["error"].get<std::string>() : reply["error"].dump();
  return message.find("not available") != std::string::npos ? "not available" : "error: " + message;
}

std::unique_ptr<Engine> Engine::open(const std::string& db_path) {
  FwEngine* handle = fw_engine_open(db_path.c_str());
  return handle == nullptr ? nullptr : std::make_unique<Engine>(handle);
}

Engine::~Engine() { fw_engine_close(handle_); }

// The dumped text is a temporary that lives until the call returns.
Json Engine::configure(const Json& patch) { return take_reply(fw_configure(handle_, patch.dump().c_str())); }
Json Engine::scan_roots() { return take_reply(fw_scan_roots(handle_)); }
Json Engine::apply_events(const Json& events) { return take_reply(fw_apply_events(handle_, events.dump().c_str())); }
Json Engine::index_content(uint32_t batch_files, uint32_t budget_ms) {
  return take_reply(fw_index_content(handle_, batch_files, budget_ms));
}
Json Engine::search_names(const std::string& query, uint32_t limit, uint64_t generation) {
  return take_reply(fw_search_names(handle_, query.c_str(), limit, generation));
}
Json Engine::search_content(const std::string& query, uint32_t limit, uint64_t generation) {
  return take_reply(fw_search_content(handle_, query.c_str(), limit, generation));
}
Json Engine::stats() { return take_reply(fw_stats(handle_)); }
void Engine::begin_query(uint64_t generation) { fw_begin_query(handle_, generation); }

Json whole_tree_config(const std::string& root) {
  return Json{{"roots", Json::array({root})},
              {"exclude_paths", Json::array()},
              {"exclude_names", Json::array()},
              {"exclude_extensions", Json::array()},
              {"include_hidden", true},
              {"use_default_exclusions", false},
              {"cpu_target_percent", 100}};
}

// Missing files are no error here, so it also works before the first run.
void remove_index(const std::string& db_path) {
  std::error_code ec;
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(db_path + suffix, ec);
}

std::string fresh_engine(std::unique_ptr<Engine>& engine, const std::string& db_path, const std::string& root) {
  // Closed before its files are deleted, so the old engine does not hold or write to them.
  engine.reset();
  remove_index(db_path);
  engine = Engine::open(db_path);
  if (!engine) return "error: the index cannot be opened";
  return reply_status(engine->configure(whole_tree_config(root)));
}

// Atomic, so callers on several threads get distinct numbers; the first is 1.
uint64_t next_generation() { return ++g_generation; }

}  // namespace ferrow::bench
