// Core: the application's one path into the engine. It owns the process's
// engine handle, wraps the exports the application calls through typed
// operations, and defines the reply protocol the direct callers (indexer,
// search model, diagnostics) follow with engine() and api():
//
//   std::string text = core->takeReply(core->api().fw_stats(core->engine()));
//   CoreResult<CoreStats> stats = Core::decode<CoreStats>(text);
//
// Held by std::shared_ptr: every worker keeps one, and the engine is closed
// when the last goes. No lock and no thread of its own: each operation runs
// on its caller's thread, and the engine's locks make overlapping calls on
// the one handle safe. Replies are freed on the thread that received them,
// right after the copy.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/platform/engine_api.h"
#include "app/platform/environment.h"
#include "app/shell/index_fault.h"
#include "app/shell/models.h"

namespace ferrow::app {

// An error reply of the engine, a null reply, or a reply that is not UTF-8.
// Its description is the message, unchanged; `fault` is set when the engine
// named a fault of the index's storage.
struct CoreError {
  std::string message;
  std::optional<IndexFault> fault = std::nullopt;
  bool operator==(const CoreError&) const = default;
};


// What an operation fails with: a CoreError, or the decoder's own error for a
// reply that is not the requested record.
using CoreFailure = std::variant<CoreError, DecodeError>;
template <class T>
using CoreResult = std::expected<T, CoreFailure>;

// The text a failure shows: the message of either kind.
const std::string& description(const CoreFailure& failure);
// The storage fault behind a failure; none for a decoder's error.
std::optional<IndexFault> indexFault(const CoreFailure& failure);

// One changed path of an event batch: `recursive` asks the engine to read the
// whole subtree under it again.
struct ChangedPath {
  std::string path;
  bool recursive = false;
};

class Core {
  struct Key {
    explicit Key() = default;
  };

 public:
  // The reply that stands for an export that answered no text at all.
  static constexpr std::string_view kNullResponse = R"({"error":"null response from core"})";

  // Opens the engine on db_path; none when fw_engine_open gives no handle
  // (the reason is not known). `api` must outlive the Core.
  static std::shared_ptr<Core> open(const std::string& db_path, EngineApi& api = realEngineApi());
  // For a launch whose open() gave none: opens and closes the index at
  // db_path to learn why. A failure whose fault is kDamaged means a new file
  // would help; any other failure means it would not.
  static CoreResult<void> probe(const std::string& db_path, EngineApi& api = realEngineApi());
  // Moves the index at db_path and its -wal and -shm files aside (no engine
  // may be open on it); answers the path the file now has. open() then
  // makes a new index.
  static CoreResult<std::string> setAside(const std::string& db_path, EngineApi& api = realEngineApi());

  // $XDG_DATA_HOME (else ~/.local/share) + "/Ferrow/index.sqlite",
  // normalised (Environment). Nothing is created: the engine makes the
  // folder when it opens the index.
  static std::string defaultDBPath(const Environment& env = Environment());
  // The folder of defaultDBPath(): the application's own support folder.
  static std::string defaultSupportFolder(const Environment& env = Environment());

  Core(Key, EngineApi& api, FwEngine* engine);
  ~Core();  // fw_engine_close
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  FwEngine* engine() const { return engine_; }  // valid for the Core's life
  EngineApi& api() const { return api_; }

  // Copies a reply lossily as UTF-8 (U+FFFD per ill-formed sequence) and frees
  // it at once through api(); a null reply gives kNullResponse and frees
  // nothing. Call it on the thread that received the reply.
  std::string takeReply(char* reply) const;

  // A reply read as a record. A reply under 4,096 bytes that contains "error"
  // in quotes is first probed: an object whose `error` is a text fails with
  // that CoreError (with its fault, when the reply names a known one). Bytes that are not UTF-8 fail with CoreError "invalid
  // UTF-8 from core"; what does not read as Model fails with the DecodeError.
  // Instantiated for the three SearchResponses, ScanResult,
  // ContentBatchResult, JSONValue, CoreStats, WipeResult and ValueBox.
  template <class Model>
  static CoreResult<Model> decode(std::string_view reply);

  // The typed operations. configure and appsRefresh answer the reply text as
  // it came (the configuration in force; the catalogue counts).
  CoreResult<std::string> configure(const std::string& json) const;
  CoreResult<std::string> appsRefresh(const std::string& roots_json) const;
  CoreResult<SearchResponse<AppResult>> searchApps(const std::string& query, uint32_t limit) const;
  CoreResult<SearchResponse<NameResult>> searchNames(const std::string& query, uint32_t limit,
                                                     uint64_t generation) const;
  CoreResult<SearchResponse<ContentResult>> searchContent(const std::string& query, uint32_t limit,
                                                          uint64_t generation) const;
  // Sends the paths in the given order; each is first read as UTF-8 the way
  // the engine reads its arguments, so one path that is not UTF-8 cannot
  // spoil the batch.
  CoreResult<void> applyEvents(const std::vector<ChangedPath>& events) const;
  // The stored value; none when absent, empty, or on any failure.
  std::optional<std::string> metaGet(const std::string& key) const;

 private:
  EngineApi& api_;
  FwEngine* const engine_;  // owned; never null
};

extern template CoreResult<SearchResponse<NameResult>> Core::decode(std::string_view);
extern template CoreResult<SearchResponse<ContentResult>> Core::decode(std::string_view);
extern template CoreResult<SearchResponse<AppResult>> Core::decode(std::string_view);
extern template CoreResult<ScanResult> Core::decode(std::string_view);
extern template CoreResult<ContentBatchResult> Core::decode(std::string_view);
extern template CoreResult<JSONValue> Core::decode(std::string_view);
extern template CoreResult<CoreStats> Core::decode(std::string_view);
extern template CoreResult<WipeResult> Core::decode(std::string_view);
extern template CoreResult<ValueBox> Core::decode(std::string_view);

}  // namespace ferrow::app
