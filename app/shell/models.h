// The records the engine's JSON replies are read into (Core::decode,
// app/shell/core.h), and JSONValue, any JSON value with its text form.
//
// Reading rules, for every record: keys are the engine's snake_case keys;
// keys a record does not list are ignored; an absent or null key leaves an
// optional field absent (a required one fails). A present key whose value is
// of the wrong JSON type fails the whole reading, rows included:
// - text fields take strings, booleans take booleans, lists take arrays whose
//   every element fits;
// - integer fields take JSON integers within their range (a signed field
//   none beyond 64 bits, an unsigned one none below 0), never 2.7 or true;
// - double fields take any JSON number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ferrow::app {

// The decoder's own error: a reply that is not JSON, or not the requested
// record. Its message names where and what, e.g. `results[2].size: expected
// a signed 64-bit integer`.
struct DecodeError {
  std::string message;
  bool operator==(const DecodeError&) const = default;
};

template <class T>
using Decoded = std::expected<T, DecodeError>;

// Parses UTF-8 JSON text and reads the record from it. Instantiated for every
// record below (the list at the end).
template <class T>
Decoded<T> decodeJson(std::string_view text);

// One row of a file-name search.
struct NameResult {
  std::string name;
  std::string path;
  std::optional<bool> isDir;     // is_dir
  std::optional<int64_t> size;   // bytes
  std::optional<double> mtime;   // seconds since 1970-01-01 UTC
  std::optional<std::string> kind;  // "exact", "prefix", "word", "substring", "fuzzy"
  bool operator==(const NameResult&) const = default;
};

// One row of a content search.
struct ContentResult {
  std::string name;
  std::string path;
  std::optional<int64_t> size;
  std::optional<double> mtime;
  std::optional<double> score;
  std::optional<std::string> excerpt;  // matched words between U+0002 and U+0003
  bool operator==(const ContentResult&) const = default;
};

// One row of an application search.
struct AppResult {
  std::string name;
  std::string path;
  std::optional<std::string> bundleId;  // bundle_id
  std::optional<std::string> kind;
  bool operator==(const AppResult&) const = default;
};

// The answer of a search; one bad row fails it whole. A cancelled search
// carries only `generation` and `cancelled`.
template <class Row>
struct SearchResponse {
  std::optional<uint64_t> generation;
  std::optional<std::string> query;
  std::optional<double> ms;
  std::optional<int64_t> total;  // matches found; may exceed the rows sent
  std::optional<std::vector<Row>> results;
  std::optional<std::string> suggestion;  // content searches: a did-you-mean word
  std::optional<bool> cancelled;          // a newer query interrupted this one
  std::optional<std::string> error;
};

// The counters of a full scan (the engine's other keys are not read).
struct ScanResult {
  std::optional<int64_t> files;
  std::optional<int64_t> dirs;
  std::optional<int64_t> removed;
  std::optional<double> ms;
};

// The counters of one content batch.
struct ContentBatchResult {
  std::optional<int64_t> indexed;
  std::optional<int64_t> skipped;
  std::optional<int64_t> remaining;
  std::optional<double> ms;
};

// Any JSON value. Reading one never fails on the value itself.
class JSONValue {
 public:
  using Array = std::vector<JSONValue>;
  using Object = std::map<std::string, JSONValue>;  // byte order = scalar-value order in UTF-8
  using Value = std::variant<std::nullptr_t, bool, double, std::string, Array, Object>;

  JSONValue() = default;
  JSONValue(Value value) : value_(std::move(value)) {}

  const Value& value() const { return value_; }

  // The text form: a string without quotes; an integral number in [-2^63,
  // 2^63) as its integer, any other as the shortest text that reads back the
  // same; "true"/"false"; array elements joined by ", "; object members as
  // "key: value" in key order joined by ", "; null as "".
  std::string description() const;

  bool operator==(const JSONValue&) const = default;

 private:
  Value value_ = nullptr;
};

// The index statistics; every key absent or null takes its default.
struct CoreStats {
  int64_t files = 0;
  int64_t dirs = 0;
  int64_t contentIndexed = 0;
  int64_t contentPending = 0;
  int64_t cloudOnly = 0;
  int64_t tooLarge = 0;
  int64_t errors = 0;
  int64_t apps = 0;
  int64_t dbBytes = 0;
  std::vector<std::string> roots;
  std::vector<std::string> exclusions;
  std::vector<JSONValue> recentErrors;
  bool scanInProgress = false;
  bool operator==(const CoreStats&) const = default;
};

// The answer of a wipe: {"ok":true}, with `set_aside` when the index was
// damaged and its file was moved aside (to this path) for a new one.
struct WipeResult {
  std::optional<std::string> setAside;
  bool operator==(const WipeResult&) const = default;
};

// Core's probe of a reply for an engine error, and its meta reads.
struct ErrorBox {
  std::optional<std::string> error;
  std::optional<std::string> fault;
};
struct ValueBox {
  std::optional<std::string> value;
};

extern template Decoded<NameResult> decodeJson(std::string_view);
extern template Decoded<ContentResult> decodeJson(std::string_view);
extern template Decoded<AppResult> decodeJson(std::string_view);
extern template Decoded<SearchResponse<NameResult>> decodeJson(std::string_view);
extern template Decoded<SearchResponse<ContentResult>> decodeJson(std::string_view);
extern template Decoded<SearchResponse<AppResult>> decodeJson(std::string_view);
extern template Decoded<ScanResult> decodeJson(std::string_view);
extern template Decoded<ContentBatchResult> decodeJson(std::string_view);
extern template Decoded<JSONValue> decodeJson(std::string_view);
extern template Decoded<CoreStats> decodeJson(std::string_view);
extern template Decoded<WipeResult> decodeJson(std::string_view);
extern template Decoded<ErrorBox> decodeJson(std::string_view);
extern template Decoded<ValueBox> decodeJson(std::string_view);

}  // namespace ferrow::app

// Hashing combines every field in declaration order, each optional preceded
// by whether it is present.
template <>
struct std::hash<ferrow::app::NameResult> {
  size_t operator()(const ferrow::app::NameResult& row) const noexcept;
};
template <>
struct std::hash<ferrow::app::ContentResult> {
  size_t operator()(const ferrow::app::ContentResult& row) const noexcept;
};
template <>
struct std::hash<ferrow::app::AppResult> {
  size_t operator()(const ferrow::app::AppResult& row) const noexcept;
};
