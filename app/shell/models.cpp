/*
 * Reads the engine's JSON text into records, and gives JSON values a text form and result rows a
 * hash. decodeJson() parses the text and calls the read() overload of the wanted type. For a
 * record that overload names its members to Fields, which calls read() again for each member's
 * type, so lists and rows nest naturally. The `where` text grows on the way down and tells an
 * error message the place. The first failure comes back up as a Status, and decodeJson() then
 * returns the error in place of the half-filled record.
 */
#include "app/shell/models.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <limits>

#include <nlohmann/json.hpp>

#include "util/json.h"

namespace ferrow::app {

namespace {

using nlohmann::json;
using Status = std::expected<void, DecodeError>;

// `where` names the value in the reply for messages: "results[2].size".
std::unexpected<DecodeError> mismatch(const std::string& where, std::string_view expected) {
  // An empty `where` is the outermost value, giving "reply: expected an object".
  return std::unexpected(DecodeError{(where.empty() ? std::string("reply") : where) + ": expected " +
                                     std::string(expected)});
}

// One reader per field type; each checks the JSON type before it reads,
// since nlohmann's own conversions would turn 2.7 or true into an integer.
Status read(const json& v, std::string& out, const std::string& where);
Status read(const json& v, bool& out, const std::string& where);
Status read(const json& v, int64_t& out, const std::string& where);
Status read(const json& v, uint64_t& out, const std::string& where);
Status read(const json& v, double& out, const std::string& where);
Status read(const json& v, JSONValue& out, const std::string& where);
// The rows are declared ahead because the vector reader, defined before theirs, calls read() on
// its elements and finds just the overloads declared by then. A new row type needs a line here
// too.
Status read(const json& v, NameResult& out, const std::string& where);
Status read(const json& v, ContentResult& out, const std::string& where);
Status read(const json& v, AppResult& out, const std::string& where);
template <class T>
Status read(const json& v, std::vector<T>& out, const std::string& where);

// The members of one object, read in turn; the first failure stops the rest.
class Fields {
 public:
  // Keeps a reference to `object`, which must outlive the chain of calls. A value that is no
  // object fails here, and the calls that follow then do nothing.
  Fields(const json& object, std::string where) : object_(object), where_(std::move(where)) {
    if (!object_.is_object()) status_ = mismatch(where_, "an object");
  }

  // Absent or null leaves `out` absent.
  template <class T>
  Fields& optional(const char* key, std::optional<T>& out) {
    if (const json* v = member(key)) {
      // Read into a local first, so that a value of the wrong type leaves `out` absent.
      T value{};
      status_ = read(*v, value, path(key));
      if (status_) out = std::move(value);
    }
    return *this;
  }

  // Absent or null keeps the default already in `out`.
  template <class T>
  Fields& defaulted(const char* key, T& out) {
    // Reads straight into `out`: a list that fails midway stays partly filled, and the failed
    // status makes decodeJson() drop the record.
    if (const json* v = member(key)) status_ = read(*v, out, path(key));
    return *this;
  }

  template <class T>
  Fields& required(const char* key, T& out) {
    // member() also gives null after an earlier failure; without this check "missing" would
    // overwrite the first error. For a key that is present but null, "missing" is the answer too.
    if (!status_) return *this;
    if (const json* v = member(key)) {
      status_ = read(*v, out, path(key));
    } else {
      status_ = std::unexpected(DecodeError{path(key) + ": missing"});
    }
    return *this;
  }

  Status status() const { return status_; }

 private:
  // The member's value, or null when it is absent or JSON null or an
  // earlier member failed.
  const json* member(const char* key) const {
    if (!status_) return nullptr;
    auto it = object_.find(key);
    return it == object_.end() || it->is_null() ? nullptr : &*it;
  }
  // "results[2]" and "size" give "results[2].size"; in the outermost record the key stands alone.
  std::string path(const char* key) const { return where_.empty() ? key : where_ + "." + key; }

  const json& object_;
  std::string where_;
  Status status_;
};

Status read(const json& v, std::string& out, const std::string& where) {
  if (!v.is_string()) return mismatch(where, "a string");
  out = v.get_ref<const std::string&>();
  return {};
}

Status read(const json& v, bool& out, const std::string& where) {
  if (!v.is_boolean()) return mismatch(where, "a boolean");
  out = v.get<bool>();
  return {};
}

// 9223372036854775807 passes the first branch. 9223372036854775808 is unsigned but too large, and
// the second branch refuses unsigned values, so it fails. -5 takes the second branch.
// is_number_integer() is true for unsigned values as well, hence the extra test there.
Status read(const json& v, int64_t& out, const std::string& where) {
  // The parser keeps non-negative integers unsigned, and integers beyond
  // 64 bits as floats.
  if (v.is_number_unsigned() && v.get<uint64_t>() <= uint64_t{std::numeric_limits<int64_t>::max()}) {
    out = static_cast<int64_t>(v.get<uint64_t>());
  } else if (v.is_number_integer() && !v.is_number_unsigned()) {
    out = v.get<int64_t>();
  } else {
    return mismatch(where, "a signed 64-bit integer");
  }
  return {};
}

// The second branch admits a value stored as signed but not negative. -1 fails both, and so does
// 3.0, which is a float.
Status read(const json& v, uint64_t& out, const std::string& where) {
  if (v.is_number_unsigned()) {
    out = v.get<uint64_t>();
  } else if (v.is_number_integer() && v.get<int64_t>() >= 0) {
    out = static_cast<uint64_t>(v.get<int64_t>());
  } else {
    return mismatch(where, "an unsigned 64-bit integer");
  }
  return {};
}

// Integers are welcome too; one beyond 2^53 may be rounded to the nearest double.
Status read(const json& v, double& out, const std::string& where) {
  if (!v.is_number()) return mismatch(where, "a number");
  out = v.get<double>();
  return {};
}

// Copies the tree recursively. Every number becomes a double, so 9007199254740993 turns into
// 9007199254740992. Null ends in the default case.
JSONValue toValue(const json& v) {
  switch (v.type()) {
    case json::value_t::boolean:
      return JSONValue(v.get<bool>());
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float:
      return JSONValue(v.get<double>());
    case json::value_t::string:
      return JSONValue(v.get<std::string>());
    case json::value_t::array: {
      JSONValue::Array elements;
      elements.reserve(v.size());
      for (const auto& element : v) elements.push_back(toValue(element));
      return JSONValue(std::move(elements));
    }
    case json::value_t::object: {
      JSONValue::Object members;
      // Keys are unique within a json object, so emplace() drops none.
      for (const auto& [key, value] : v.items()) members.emplace(key, toValue(value));
      return JSONValue(std::move(members));
    }
    default:
      return JSONValue();
  }
}

Status read(const json& v, JSONValue& out, const std::string&) {
  out = toValue(v);
  return {};
}

template <class T>
Status read(const json& v, std::vector<T>& out, const std::string& where) {
  if (!v.is_array()) return mismatch(where, "an array");
  out.clear();
  out.reserve(v.size());
  for (size_t i = 0; i < v.size(); ++i) {
    // A fresh element each time: an optional field absent in this row must not show the previous
    // row's value.
    T element{};
    // One unfit element fails the whole list, with its index in the message: "roots[1]: expected a
    // string".
    if (auto s = read(v[i], element, where + "[" + std::to_string(i) + "]"); !s) return s;
    out.push_back(std::move(element));
  }
  return {};
}

Status read(const json& v, NameResult& out, const std::string& where) {
  return Fields(v, where)
      .required("name", out.name)
      .required("path", out.path)
      .optional("is_dir", out.isDir)
      .optional("size", out.size)
      .optional("mtime", out.mtime)
      .optional("kind", out.kind)
      .status();
}

Status read(const json& v, ContentResult& out, const std::string& where) {
  return Fields(v, where)
      .required("name", out.name)
      .required("path", out.path)
      .optional("size", out.size)
      .optional("mtime", out.mtime)
      .optional("score", out.score)
      .optional("excerpt", out.excerpt)
      .status();
}

Status read(const json& v, AppResult& out, const std::string& where) {
  return Fields(v, where)
      .required("name", out.name)
      .required("path", out.path)
      .optional("bundle_id", out.bundleId)
      .optional("kind", out.kind)
      .status();
}

// With every field optional, a reply holding just `error` or `cancelled` still reads. Absent
// `results` stays distinct from [], which gives a present, empty list.
template <class Row>
Status read(const json& v, SearchResponse<Row>& out, const std::string& where) {
  return Fields(v, where)
      .optional("generation", out.generation)
      .optional("query", out.query)
      .optional("ms", out.ms)
      .optional("total", out.total)
      .optional("results", out.results)
      .optional("suggestion", out.suggestion)
      .optional("cancelled", out.cancelled)
      .optional("error", out.error)
      .status();
}

Status read(const json& v, ScanResult& out, const std::string& where) {
  return Fields(v, where)
      .optional("files", out.files)
      .optional("dirs", out.dirs)
      .optional("removed", out.removed)
      .optional("ms", out.ms)
      .status();
}

Status read(const json& v, ContentBatchResult& out, const std::string& where) {
  return Fields(v, where)
      .optional("indexed", out.indexed)
      .optional("skipped", out.skipped)
      .optional("remaining", out.remaining)
      .optional("ms", out.ms)
      .status();
}

// Fields start at the defaults in CoreStats, and defaulted() leaves them alone for absent keys.
// `recent_errors` takes elements of any JSON type, `roots` and `exclusions` strings only.
Status read(const json& v, CoreStats& out, const std::string& where) {
  return Fields(v, where)
      .defaulted("files", out.files)
      .defaulted("dirs", out.dirs)
      .defaulted("content_indexed", out.contentIndexed)
      .defaulted("content_pending", out.contentPending)
      .defaulted("cloud_only", out.cloudOnly)
      .defaulted("too_large", out.tooLarge)
      .defaulted("errors", out.errors)
      .defaulted("apps", out.apps)
      .defaulted("db_bytes", out.dbBytes)
      .defaulted("roots", out.roots)
      .defaulted("exclusions", out.exclusions)
      .defaulted("recent_errors", out.recentErrors)
      .defaulted("scan_in_progress", out.scanInProgress)
      .status();
}

Status read(const json& v, WipeResult& out, const std::string& where) {
  return Fields(v, where).optional("set_aside", out.setAside).status();
}

// Unlisted keys are ignored, so any object reads here, whatever record it holds, unless `error` or
// `fault` is neither null nor a string.
Status read(const json& v, ErrorBox& out, const std::string& where) {
  return Fields(v, where).optional("error", out.error).optional("fault", out.fault).status();
}

Status read(const json& v, ValueBox& out, const std::string& where) {
  return Fields(v, where).optional("value", out.value).status();
}

std::string numberText(double d) {
  // 2^63 is exact as a double, so the bounds admit exactly the doubles that
  // convert to int64_t.
  constexpr double kTwo63 = 9223372036854775808.0;
  // 3.0 gives "3" and -0.0 gives "0". 2.5 fails the rounding test and 1e19 the upper bound, so
  // to_chars() writes them, as "2.5" and "1e+19". The upper bound is strict since 2^63 itself does
  // not fit int64_t.
  if (std::round(d) == d && d >= -kTwo63 && d < kTwo63) return std::to_string(static_cast<int64_t>(d));
  // The shortest form of a double takes at most 24 characters, so the buffer suffices.
  char buf[32];
  auto end = std::to_chars(buf, buf + sizeof buf, d).ptr;  // shortest text that reads back as d
  return std::string(buf, end);
}

template <class Parts, class Describe>
std::string joined(const Parts& parts, Describe describe) {
  std::string text;
  // A flag, since `text` may still be empty after the first part: [null, 1] gives ", 1".
  bool first = true;
  for (const auto& part : parts) {
    if (!first) text += ", ";
    first = false;
    text += describe(part);
  }
  return text;
}

// One overload for each alternative of JSONValue::Value; std::visit does not compile if one is
// left out. Nested values go back through description() and get no brackets: [1, [2, 3]] reads "1,
// 2, 3".
struct Describe {
  std::string operator()(std::nullptr_t) const { return {}; }
  std::string operator()(bool b) const { return b ? "true" : "false"; }
  std::string operator()(double d) const { return numberText(d); }
  std::string operator()(const std::string& s) const { return s; }
  std::string operator()(const JSONValue::Array& a) const {
    return joined(a, [](const JSONValue& v) { return v.description(); });
  }
  std::string operator()(const JSONValue::Object& o) const {
    return joined(o, [](const auto& member) { return member.first + ": " + member.second.description(); });
  }
};

// Hash combining as boost does.
void mix(size_t& seed, size_t h) { seed ^= h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }

template <class T>
void combine(size_t& seed, const T& value) {
  mix(seed, std::hash<T>{}(value));
}

// Chosen over the plain overload for optionals, being more specialised. Presence is mixed in
// first, so an absent size and a size of 0 go into the hash differently.
template <class T>
void combine(size_t& seed, const std::optional<T>& value) {
  mix(seed, std::hash<bool>{}(value.has_value()));
  if (value) combine(seed, *value);
}

}  // namespace

std::string JSONValue::description() const { return std::visit(Describe{}, value_); }

// `model` starts with its members' defaults, which remain for the keys the reply lacks. The empty
// `where` marks the outermost value.
template <class T>
Decoded<T> decodeJson(std::string_view text) {
  auto parsed = parse_json(text, nullptr);
  if (!parsed) return std::unexpected(DecodeError{parsed.error()});
  T model{};
  if (auto s = read(*parsed, model, ""); !s) return std::unexpected(s.error());
  return model;
}

// The template's body is in this file alone, and the header declares these as extern. A new record
// needs its read() overload, a line here and one in the header, or its callers do not link.
template Decoded<NameResult> decodeJson(std::string_view);
template Decoded<ContentResult> decodeJson(std::string_view);
template Decoded<AppResult> decodeJson(std::string_view);
template Decoded<SearchResponse<NameResult>> decodeJson(std::string_view);
template Decoded<SearchResponse<ContentResult>> decodeJson(std::string_view);
template Decoded<SearchResponse<AppResult>> decodeJson(std::string_view);
template Decoded<ScanResult> decodeJson(std::string_view);
template Decoded<ContentBatchResult> decodeJson(std::string_view);
template Decoded<JSONValue> decodeJson(std::string_view);
template Decoded<CoreStats> decodeJson(std::string_view);
template Decoded<WipeResult> decodeJson(std::string_view);
template Decoded<ErrorBox> decodeJson(std::string_view);
template Decoded<ValueBox> decodeJson(std::string_view);

}  // namespace ferrow::app

// Uses the same fields as the row's ==, so equal rows hash alike; a field added to the row belongs
// here too. mix() depends on order: swapping name and path normally changes the result.
size_t std::hash<ferrow::app::NameResult>::operator()(const ferrow::app::NameResult& row) const noexcept {
  using ferrow::app::combine;
  size_t seed = 0;
  combine(seed, row.name);
  combine(seed, row.path);
  combine(seed, row.isDir);
  combine(seed, row.size);
  combine(seed, row.mtime);
  combine(seed, row.kind);
  return seed;
}

// The excerpt is hashed in full, so the cost grows with its length.
size_t std::hash<ferrow::app::ContentResult>::operator()(const ferrow::app::ContentResult& row) const noexcept {
  using ferrow::app::combine;
  size_t seed = 0;
  combine(seed, row.name);
  combine(seed, row.path);
  combine(seed, row.size);
  combine(seed, row.mtime);
  combine(seed, row.score);
  combine(seed, row.excerpt);
  return seed;
}

// `bundleId` and `kind` are both optional strings; thanks to the fixed order, the same text in one
// or the other normally hashes differently.
size_t std::hash<ferrow::app::AppResult>::operator()(const ferrow::app::AppResult& row) const noexcept {
  using ferrow::app::combine;
  size_t seed = 0;
  combine(seed, row.name);
  combine(seed, row.path);
  combine(seed, row.bundleId);
  combine(seed, row.kind);
  return seed;
}
