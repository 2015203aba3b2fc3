/*
 * Implements the engine's exports by recording each call and answering from handlers the test has
 * set. Exports that return text go through answer(), which calls run() and hands out a buffer the
 * fake keeps, and the others call run() directly. A reply's buffer starts in live_ and moves to
 * freed_ when it is given back, and the destructor fails the test for whatever is still in live_.
 * The mutex guards the records and the handler table but is not held while a handler runs.
 */
#include "app/tests/support/fake_engine_api.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace ferrow::app::testing {

namespace {

// The names on() accepts. An export added to the fake must be listed here as well, with the array
// size raised, or scripting it fails the test.
constexpr std::array<std::string_view, 22> kExports = {
    "fw_engine_open",    "fw_engine_close",      "fw_string_free",   "fw_configure",
    "fw_scan_roots",     "fw_apply_events",      "fw_index_content", "fw_cancel_indexing",
    "fw_set_paused",     "fw_set_volume_online", "fw_begin_query",   "fw_search_names",
    "fw_search_content", "fw_search_apps",       "fw_apps_refresh",  "fw_parse_query",
    "fw_stats",          "fw_meta_get",          "fw_meta_set",      "fw_wipe",
    "fw_index_probe",    "fw_index_set_aside",
};

// Keeps a null pointer (nullopt) apart from an empty text, so a test can tell which was passed.
FakeEngineApi::Arg text(const char* value) {
  return value == nullptr ? FakeEngineApi::Arg() : FakeEngineApi::Arg(value);
}
FakeEngineApi::Arg number(uint64_t value) { return std::to_string(value); }
FakeEngineApi::Arg flag(bool value) { return value ? "true" : "false"; }

}  // namespace

// The handle is the address of a member of this fake, so it is non-null and differs between fakes
// alive together. It must not be dereferenced as an engine.
FakeEngineApi::FakeEngineApi() : handle_(reinterpret_cast<FwEngine*>(&handle_tag_)) {}

FakeEngineApi::~FakeEngineApi() {
  for (const auto& [reply, buffer] : live_) ADD_FAILURE() << "reply never freed: " << reply;
}

void FakeEngineApi::on(std::string_view function, Handler handler) {
  if (std::find(kExports.begin(), kExports.end(), function) == kExports.end()) {
    ADD_FAILURE() << "no such export: " << function;
    return;
  }
  std::lock_guard lock(mu_);
  // Scripting the same export again replaces its earlier handler.
  handlers_[std::string(function)] = std::move(handler);
}

void FakeEngineApi::reply(std::string_view function, Reply reply) {
  on(function, [reply = std::move(reply)](const Call&) { return reply; });
}

std::vector<FakeEngineApi::Call> FakeEngineApi::calls() const {
  std::lock_guard lock(mu_);
  return calls_;
}

std::vector<FakeEngineApi::Call> FakeEngineApi::calls(std::string_view function) const {
  std::lock_guard lock(mu_);
  std::vector<Call> found;
  std::copy_if(calls_.begin(), calls_.end(), std::back_inserter(found),
               [&](const Call& call) { return call.function == function; });
  return found;
}

size_t FakeEngineApi::repliesGiven() const {
  std::lock_guard lock(mu_);
  return given_;
}

size_t FakeEngineApi::repliesFreed() const {
  std::lock_guard lock(mu_);
  return freed_.size();
}

size_t FakeEngineApi::repliesOutstanding() const {
  std::lock_guard lock(mu_);
  // Whenever the lock is free, replies given equal those freed plus those outstanding, since a
  // buffer sits in exactly one of the two maps.
  return live_.size();
}

std::optional<FakeEngineApi::Reply> FakeEngineApi::run(Call call) {
  Handler handler;
  {
    std::lock_guard lock(mu_);
    // The handler is copied so that it can run after the lock is released. It may then call on()
    // or calls() itself, or block, without stalling other threads.
    if (auto it = handlers_.find(call.function); it != handlers_.end()) handler = it->second;
    // Recorded before the handler runs, so a test can see a call that is still in flight.
    calls_.push_back(call);
  }
  // Two layers of optional: the outer one is empty when no handler is set, the inner one when the
  // handler asks for a null reply.
  if (!handler) return std::nullopt;
  return handler(call);
}

char* FakeEngineApi::answer(Call call) {
  // The default replaces only a missing handler. A scripted null reply passes through value_or()
  // and becomes a null pointer below.
  Reply reply = run(std::move(call)).value_or("{}");
  if (!reply) return nullptr;
  auto buffer = std::make_unique<char[]>(reply->size() + 1);
  std::memcpy(buffer.get(), reply->data(), reply->size());
  buffer[reply->size()] = '\0';
  char* pointer = buffer.get();
  std::lock_guard lock(mu_);
  // Moving the unique_ptr does not move the characters, so `pointer` stays valid as both the key
  // and the result.
  live_.emplace(pointer, std::move(buffer));
  ++given_;
  return pointer;
}

FwEngine* FakeEngineApi::fw_engine_open(const char* db_path) {
  auto reply = run({"fw_engine_open", nullptr, {text(db_path)}});
  // Only a handler that answered nullopt makes the open fail. With no handler, or with any text,
  // the handle is returned.
  return reply && !*reply ? nullptr : handle_;
}

void FakeEngineApi::fw_engine_close(FwEngine* engine) { run({"fw_engine_close", engine, {}}); }

void FakeEngineApi::fw_string_free(char* reply) {
  Arg freed;
  {
    std::lock_guard lock(mu_);
    // The keys are pointers, so this looks up the address and not the text: two replies that both
    // read "{}" are tracked separately.
    if (auto it = live_.find(reply); it != live_.end()) {
      freed = std::string(reply);
      // extract() hands the node over without releasing its buffer. The address therefore cannot
      // be given out again, and a second free can still read the text for its message.
      freed_.insert(live_.extract(it));
    } else if (freed_.contains(reply)) {
      freed = std::string(reply);
      ADD_FAILURE() << "reply freed twice: " << reply;
    } else if (reply != nullptr) {
      ADD_FAILURE() << "freed a pointer the engine never handed out";
    }
  }
  // Called after the block above has released the lock, because run() takes the same mutex and
  // std::mutex is not recursive.
  run({"fw_string_free", nullptr, {std::move(freed)}});
}

char* FakeEngineApi::fw_configure(FwEngine* engine, const char* json) {
  return answer({"fw_configure", engine, {text(json)}});
}

char* FakeEngineApi::fw_scan_roots(FwEngine* engine) { return answer({"fw_scan_roots", engine, {}}); }

char* FakeEngineApi::fw_apply_events(FwEngine* engine, const char* json) {
  return answer({"fw_apply_events", engine, {text(json)}});
}

// Integers are recorded in decimal, so a batch of 64 and a budget of 500 appear as "64" and "500".
char* FakeEngineApi::fw_index_content(FwEngine* engine, uint32_t batch_files, uint32_t budget_ms) {
  return answer({"fw_index_content", engine, {number(batch_files), number(budget_ms)}});
}

void FakeEngineApi::fw_cancel_indexing(FwEngine* engine) { run({"fw_cancel_indexing", engine, {}}); }

void FakeEngineApi::fw_set_paused(FwEngine* engine, bool paused) {
  run({"fw_set_paused", engine, {flag(paused)}});
}

void FakeEngineApi::fw_set_volume_online(FwEngine* engine, const char* path, bool online) {
  run({"fw_set_volume_online", engine, {text(path), flag(online)}});
}

void FakeEngineApi::fw_begin_query(FwEngine* engine, uint64_t generation) {
  run({"fw_begin_query", engine, {number(generation)}});
}

char* FakeEngineApi::fw_search_names(FwEngine* engine, const char* query, uint32_t limit, uint64_t generation) {
  return answer({"fw_search_names", engine, {text(query), number(limit), number(generation)}});
}

char* FakeEngineApi::fw_search_content(FwEngine* engine, const char* query, uint32_t limit, uint64_t generation) {
  return answer({"fw_search_content", engine, {text(query), number(limit), number(generation)}});
}

char* FakeEngineApi::fw_search_apps(FwEngine* engine, const char* query, uint32_t limit) {
  return answer({"fw_search_apps", engine, {text(query), number(limit)}});
}

char* FakeEngineApi::fw_apps_refresh(FwEngine* engine, const char* folders_json) {
  return answer({"fw_apps_refresh", engine, {text(folders_json)}});
}

// Takes no engine, so the call is recorded with a null handle, as are the two exports below that
// take a database path.
char* FakeEngineApi::fw_parse_query(const char* query) { return answer({"fw_parse_query", nullptr, {text(query)}}); }

char* FakeEngineApi::fw_stats(FwEngine* engine) { return answer({"fw_stats", engine, {}}); }

char* FakeEngineApi::fw_meta_get(FwEngine* engine, const char* key) {
  return answer({"fw_meta_get", engine, {text(key)}});
}

// The key and the value stay separate arguments, and a null value is recorded as nullopt, not as
// "".
char* FakeEngineApi::fw_meta_set(FwEngine* engine, const char* key, const char* value) {
  return answer({"fw_meta_set", engine, {text(key), text(value)}});
}

char* FakeEngineApi::fw_wipe(FwEngine* engine) { return answer({"fw_wipe", engine, {}}); }

char* FakeEngineApi::fw_index_probe(const char* db_path) {
  return answer({"fw_index_probe", nullptr, {text(db_path)}});
}

char* FakeEngineApi::fw_index_set_aside(const char* db_path) {
  return answer({"fw_index_set_aside", nullptr, {text(db_path)}});
}

}  // namespace ferrow::app::testing
