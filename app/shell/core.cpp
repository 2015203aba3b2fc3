/*
 * Turns the engine's C calls into typed results. A raw reply is first copied and freed, then
 * decode checks its encoding, looks for an error object and reads the requested record. The static
 * functions do this without an engine handle; the operations use the one the Core holds from
 * construction to destruction. Failures travel as values in CoreResult, except in metaGet, which
 * folds them into an empty answer.
 */
#include "app/shell/core.h"

#include <nlohmann/json.hpp>

#include "exclude.h"
#include "util/unicode.h"

namespace ferrow::app {

namespace {

// Replies at least this long are not probed for an error: large search
// answers skip the extra parse.
constexpr size_t kProbeLimitBytes = 4096;

std::optional<IndexFault> faultNamed(const std::optional<std::string>& name) {
  if (name == "disk_full") return IndexFault::kDiskFull;
  if (name == "io_error") return IndexFault::kIoError;
  if (name == "damaged") return IndexFault::kDamaged;
  return std::nullopt;  // none, or one this build does not know
}

// The protocol's copy-and-free, for calls made without a Core.
std::string take(EngineApi& api, char* reply) {
  // kNullResponse is itself an error object, so decode reports a null reply through the same path
  // as an error the engine wrote.
  if (reply == nullptr) return std::string(Core::kNullResponse);
  // The copy must come before the free, which ends the buffer's life. It is already valid UTF-8,
  // so decode's encoding check matters only for text that did not pass through here.
  std::string text = unicode::lossy_utf8(reply);
  api.fw_string_free(reply);
  return text;
}

template <class T>
CoreResult<T> fromDecoded(Decoded<T> decoded) {
  if (!decoded) return std::unexpected(CoreFailure(std::move(decoded.error())));
  return std::move(*decoded);
}

}  // namespace

const std::string& description(const CoreFailure& failure) {
  return std::visit([](const auto& f) -> const std::string& { return f.message; }, failure);
}

std::optional<IndexFault> indexFault(const CoreFailure& failure) {
  const auto* error = std::get_if<CoreError>(&failure);
  return error ? error->fault : std::nullopt;
}

std::shared_ptr<Core> Core::open(const std::string& db_path, EngineApi& api) {
  FwEngine* engine = api.fw_engine_open(db_path.c_str());
  // Checked before a Core exists, so engine_ is never null and the destructor always has a handle
  // to close.
  if (engine == nullptr) return nullptr;
  // make_shared needs a public constructor; the private Key, whose own constructor is explicit,
  // keeps other code from calling it, even with empty braces.
  return std::make_shared<Core>(Key{}, api, engine);
}

CoreResult<void> Core::probe(const std::string& db_path, EngineApi& api) {
  // The content of a successful reply is dropped: JSONValue is asked for only to tell an error or
  // unreadable text from a good answer.
  auto opened = decode<JSONValue>(take(api, api.fw_index_probe(db_path.c_str())));
  if (!opened) return std::unexpected(std::move(opened.error()));
  return {};
}

CoreResult<std::string> Core::setAside(const std::string& db_path, EngineApi& api) {
  auto moved = decode<WipeResult>(take(api, api.fw_index_set_aside(db_path.c_str())));
  if (!moved) return std::unexpected(std::move(moved.error()));
  // A reply can decode well and still carry no path; without this test the next line would
  // dereference an empty optional.
  if (!moved->setAside) return std::unexpected(CoreFailure(CoreError{"no set-aside path in the reply"}));
  return std::move(*moved->setAside);
}

// Normalised like the data folder, so that events name it the same way.
std::string Core::defaultSupportFolder(const Environment& env) {
  return exclude::normalize_path(env.dataHome() + "/Ferrow");
}

std::string Core::defaultDBPath(const Environment& env) { return defaultSupportFolder(env) + "/index.sqlite"; }

Core::Core(Key, EngineApi& api, FwEngine* engine) : api_(api), engine_(engine) {}

// Runs on whichever thread drops the last shared_ptr.
Core::~Core() { api_.fw_engine_close(engine_); }

std::string Core::takeReply(char* reply) const { return take(api_, reply); }

template <class Model>
CoreResult<Model> Core::decode(std::string_view reply) {
  if (!unicode::is_valid_utf8(reply)) return std::unexpected(CoreError{"invalid UTF-8 from core"});
  // A reply of 4,095 bytes is probed, one of 4,096 is not. The text search is only a cheap filter:
  // a record with a plain value "error" also matches, but its probe finds no error text and it
  // goes on to be read as Model.
  if (reply.size() < kProbeLimitBytes && reply.find(R"("error")") != std::string_view::npos) {
    // A probe that does not read as {"error": text} is no verdict.
    if (auto box = decodeJson<ErrorBox>(reply); box && box->error) {
      // A fault name this build does not know still fails with the engine's message, only without
      // a fault.
      return std::unexpected(CoreError{std::move(*box->error), faultNamed(box->fault)});
    }
  }
  return fromDecoded(decodeJson<Model>(reply));
}

// The template's body is visible only in this file, so each Model used elsewhere needs its line
// here and the matching extern declaration in the header; otherwise the link fails.
template CoreResult<SearchResponse<NameResult>> Core::decode(std::string_view);
template CoreResult<SearchResponse<ContentResult>> Core::decode(std::string_view);
template CoreResult<SearchResponse<AppResult>> Core::decode(std::string_view);
template CoreResult<ScanResult> Core::decode(std::string_view);
template CoreResult<ContentBatchResult> Core::decode(std::string_view);
template CoreResult<JSONValue> Core::decode(std::string_view);
template CoreResult<CoreStats> Core::decode(std::string_view);
template CoreResult<WipeResult> Core::decode(std::string_view);
template CoreResult<ValueBox> Core::decode(std::string_view);

namespace {

// The reply as it came, unless it is an error or not JSON.
CoreResult<std::string> unlessError(std::string reply) {
  // The parsed value is only judged and then discarded. decode reads through a view, so the reply
  // is still intact to be returned.
  if (auto value = Core::decode<JSONValue>(reply); !value) return std::unexpected(std::move(value.error()));
  return reply;
}

}  // namespace

CoreResult<std::string> Core::configure(const std::string& json) const {
  return unlessError(takeReply(api_.fw_configure(engine_, json.c_str())));
}

CoreResult<std::string> Core::appsRefresh(const std::string& roots_json) const {
  return unlessError(takeReply(api_.fw_apps_refresh(engine_, roots_json.c_str())));
}

CoreResult<SearchResponse<AppResult>> Core::searchApps(const std::string& query, uint32_t limit) const {
  return decode<SearchResponse<AppResult>>(takeReply(api_.fw_search_apps(engine_, query.c_str(), limit)));
}

CoreResult<SearchResponse<NameResult>> Core::searchNames(const std::string& query, uint32_t limit,
                                                         uint64_t generation) const {
  return decode<SearchResponse<NameResult>>(
      takeReply(api_.fw_search_names(engine_, query.c_str(), limit, generation)));
}

CoreResult<SearchResponse<ContentResult>> Core::searchContent(const std::string& query, uint32_t limit,
                                                              uint64_t generation) const {
  return decode<SearchResponse<ContentResult>>(
      takeReply(api_.fw_search_content(engine_, query.c_str(), limit, generation)));
}

CoreResult<void> Core::applyEvents(const std::vector<ChangedPath>& events) const {
  // Paths are bytes here. Reading each as the engine would keeps the dump
  // from failing on one that is not UTF-8 and losing the whole batch.
  auto list = nlohmann::json::array();
  for (const auto& event : events) {
    // Two pairs that each begin with a string become an object, not nested arrays: "/a" with true
    // gives {"path":"/a","recursive":true}.
    list.push_back({{"path", unicode::lossy_utf8(event.path)}, {"recursive", event.recursive}});
  }
  // The dumped text is a temporary that lives until the whole expression ends, so its pointer
  // stays valid during the call. An empty batch is still sent, as [].
  auto sent = unlessError(takeReply(api_.fw_apply_events(engine_, list.dump().c_str())));
  if (!sent) return std::unexpected(std::move(sent.error()));
  return {};
}

std::optional<std::string> Core::metaGet(const std::string& key) const {
  auto box = decode<ValueBox>(takeReply(api_.fw_meta_get(engine_, key.c_str())));
  // The order matters: box is tested before it is dereferenced, then its value. Callers cannot
  // tell a failure from an absent or empty value.
  if (!box || !box->value || box->value->empty()) return std::nullopt;
  return std::move(box->value);
}

}  // namespace ferrow::app
