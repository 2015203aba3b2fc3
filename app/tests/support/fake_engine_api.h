// A scripted engine for tests: an EngineApi whose exports answer what the
// test says, record every call, and check that each reply is freed exactly
// once.
//
//   FakeEngineApi api;
//   api.reply("fw_stats", R"({"files":3})");
//   api.on("fw_search_names", [](const FakeEngineApi::Call& call) -> FakeEngineApi::Reply {
//     return call.args[0] == "x" ? R"({"results":[]})" : std::nullopt;  // nullopt: a null reply
//   });
//   auto core = Core::open("/any/path", api);
//   ...
//   EXPECT_EQ(api.calls("fw_search_names")[0].args, (FakeEngineApi::Args{"x", "200", "7"}));
//
// Unscripted exports answer "{}" (every model decodes it); fw_engine_open
// answers handle(). Replies are allocated by the fake and stay allocated for
// its life, so an address never comes back: freeing a reply twice, or a
// pointer the fake never handed out, fails the test, and so does a reply
// still unfreed when the fake is destroyed. Thread-safe: calls may come from
// any thread, and handlers run on the calling thread outside the fake's lock
// (a handler may block, for example to hold a search in flight).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/platform/engine_api.h"

namespace ferrow::app::testing {

class FakeEngineApi final : public EngineApi {
 public:
  // One recorded argument: a text as its bytes (nullopt for a null pointer),
  // an integer in decimal, a boolean as "true" or "false".
  using Arg = std::optional<std::string>;
  using Args = std::vector<Arg>;
  struct Call {
    std::string function;        // "fw_search_names"
    FwEngine* engine = nullptr;  // the handle argument; null for exports without one
    // The other arguments in order. For fw_string_free: the freed reply's
    // text (nullopt for a null pointer or one the fake never handed out).
    Args args;
    bool operator==(const Call&) const = default;
  };
  // A reply text, or nullopt for a null pointer.
  using Reply = std::optional<std::string>;
  using Handler = std::function<Reply(const Call&)>;

  FakeEngineApi();
  ~FakeEngineApi() override;
  FakeEngineApi(const FakeEngineApi&) = delete;
  FakeEngineApi& operator=(const FakeEngineApi&) = delete;

  // Scripts one export by name; an unknown name fails the test. The answer of
  // an export that returns nothing is ignored; for fw_engine_open nullopt
  // makes the open fail and a text gives handle().
  void on(std::string_view function, Handler handler);
  // The same reply to every call of the export.
  void reply(std::string_view function, Reply reply);

  // The handle fw_engine_open gives; not a real engine.
  FwEngine* handle() const { return handle_; }

  // Every call so far, fw_string_free included, in the order they began.
  std::vector<Call> calls() const;
  std::vector<Call> calls(std::string_view function) const;

  size_t repliesGiven() const;        // non-null replies handed out
  size_t repliesFreed() const;        // of those, freed (each once)
  size_t repliesOutstanding() const;  // handed out and not yet freed

  FwEngine* fw_engine_open(const char* db_path) override;
  void fw_engine_close(FwEngine* engine) override;
  void fw_string_free(char* text) override;

  char* fw_configure(FwEngine* engine, const char* json) override;
  char* fw_scan_roots(FwEngine* engine) override;
  char* fw_apply_events(FwEngine* engine, const char* json) override;
  char* fw_index_content(FwEngine* engine, uint32_t batch_files, uint32_t budget_ms) override;
  void fw_cancel_indexing(FwEngine* engine) override;
  void fw_set_paused(FwEngine* engine, bool paused) override;
  void fw_set_volume_online(FwEngine* engine, const char* path, bool online) override;

  void fw_begin_query(FwEngine* engine, uint64_t generation) override;
  char* fw_search_names(FwEngine* engine, const char* query, uint32_t limit, uint64_t generation) override;
  char* fw_search_content(FwEngine* engine, const char* query, uint32_t limit, uint64_t generation) override;
  char* fw_search_apps(FwEngine* engine, const char* query, uint32_t limit) override;
  char* fw_apps_refresh(FwEngine* engine, const char* folders_json) override;
  char* fw_parse_query(const char* query) override;

  char* fw_stats(FwEngine* engine) override;
  char* fw_meta_get(FwEngine* engine, const char* key) override;
  char* fw_meta_set(FwEngine* engine, const char* key, const char* value) override;
  char* fw_wipe(FwEngine* engine) override;
  char* fw_index_probe(const char* db_path) override;
  char* fw_index_set_aside(const char* db_path) override;

 private:
  // Records the call and runs its handler; nullopt when none is set.
  std::optional<Reply> run(Call call);
  // run(), then hands out the reply ("{}" without a handler).
  char* answer(Call call);

  mutable std::mutex mu_;
  std::vector<Call> calls_;                                          // guarded by mu_
  std::unordered_map<std::string, Handler> handlers_;                // guarded by mu_
  std::unordered_map<const char*, std::unique_ptr<char[]>> live_;   // guarded by mu_
  std::unordered_map<const char*, std::unique_ptr<char[]>> freed_;  // guarded by mu_; kept to pin addresses
  size_t given_ = 0;                                                 // guarded by mu_
  char handle_tag_ = 0;
  FwEngine* const handle_;
};

}  // namespace ferrow::app::testing
