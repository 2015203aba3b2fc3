// Our side of the bench: an engine reached only through the exported C
// interface, every reply read as JSON.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "ferrow.h"

namespace ferrow::bench {

using Json = nlohmann::json;

// "ok", "not available" (an export that answers it is not built yet) or
// "error: <message>".
std::string reply_status(const Json& reply);

class Engine {
 public:
  // Opens the index at db_path; null when fw_engine_open answers null.
  static std::unique_ptr<Engine> open(const std::string& db_path);
  explicit Engine(FwEngine* handle) : handle_(handle) {}  // Takes ownership of handle.
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  Json configure(const Json& patch);
  Json scan_roots();
  Json apply_events(const Json& events);
  Json index_content(uint32_t batch_files, uint32_t budget_ms);
  Json search_names(const std::string& query, uint32_t limit, uint64_t generation);
  Json search_content(const std::string& query, uint32_t limit, uint64_t generation);
  Json stats();
  void begin_query(uint64_t generation);

 private:
  FwEngine* handle_;
};

// The configuration of the throughput runs: the whole tree, hidden entries
// and default exclusions included, and no pacing.
Json whole_tree_config(const std::string& root);

// Deletes an index database and its write-ahead-log companions.
void remove_index(const std::string& db_path);

// Closes engine, deletes its index and opens a new one configured with
// whole_tree_config(root). Returns the status of that, as reply_status does.
std::string fresh_engine(std::unique_ptr<Engine>& engine, const std::string& db_path, const std::string& root);

// Query generations shared by everything that searches in this process.
uint64_t next_generation();

}  // namespace ferrow::bench
