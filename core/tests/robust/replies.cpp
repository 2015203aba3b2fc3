/*
 * Decides whether a reply text has a form its kind of call may return. Small predicates on single
 * values combine into shapes, which map each key to its check, and shapes nest through arrays and
 * objects. A reply is parsed first, then its key order is checked on the raw text, and then it is
 * matched against the error envelope and the shapes of its kind. The first match accepts it;
 * otherwise the answer is a message quoting the reply.
 */
#include "robust/replies.h"

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "ferrow.h"

namespace ferrow::testing {
namespace {

using nlohmann::json;
using Check = std::function<bool(const json&)>;
using Shape = std::map<std::string, Check>;

// The parser stores whole numbers from 0 up as unsigned. Testing that first keeps values above the
// int64_t range from being read as negative. 7 passes; -1 and 7.0 fail.
bool is_count(const json& v) { return v.is_number_unsigned() || (v.is_number_integer() && v.get<int64_t>() >= 0); }
bool is_int(const json& v) { return v.is_number_integer(); }
bool is_number(const json& v) { return v.is_number(); }
bool is_bool(const json& v) { return v.is_boolean(); }
bool is_string(const json& v) { return v.is_string(); }
bool is_string_or_null(const json& v) { return v.is_string() || v.is_null(); }
bool is_true(const json& v) { return v.is_boolean() && v.get<bool>(); }
bool is_fault(const json& v) { return v == "disk_full" || v == "io_error" || v == "damaged"; }

// An empty array passes whatever the element check is, so a search without hits is still a valid
// reply.
Check array_of(Check element) {
  return [element](const json& v) {
    if (!v.is_array()) return false;
    for (const json& e : v) {
      if (!element(e)) return false;
    }
    return true;
  };
}
const Check is_strings = array_of(is_string);

// Equal sizes plus every expected key found means the keys are exactly those of the shape: an
// extra key fails just as a missing one does.
bool matches(const json& v, const Shape& shape) {
  if (!v.is_object() || v.size() != shape.size()) return false;
  for (const auto& [key, check] : shape) {
    auto it = v.find(key);
    if (it == v.end() || !check(*it)) return false;
  }
  return true;
}

// The returned check owns its shape, so it stays valid after the caller's shape is gone and can be
// nested in other shapes.
Check object_of(Shape shape) {
  return [shape = std::move(shape)](const json& v) { return matches(v, shape); };
}

bool is_match_kind(const json& v) {
  if (!v.is_string()) return false;
  const auto& s = v.get_ref<const std::string&>();
  return s == "exact" || s == "prefix" || s == "word" || s == "substring" || s == "fuzzy";
}

bool is_size(const json& v) {
  if (v.is_null()) return true;
  // The length is tested before v[0] and v[1] are read, since indexing a const array past its end
  // is undefined. ["Gt", 1000] passes; ["Gt", -1] and ["Eq", 5] fail.
  if (!v.is_array() || v.size() != 2 || !v[0].is_string() || !is_count(v[1])) return false;
  const auto& op = v[0].get_ref<const std::string&>();
  return op == "Gt" || op == "Ge" || op == "Lt" || op == "Le";
}

// Success shapes of each kind, and whether the paused or cancelled object
// may stand in for it.
struct Kind {
  std::vector<Shape> shapes;
};

// Where several shapes are listed, matching any one is enough. The paused object is allowed for
// scans and content indexing, the cancelled one for name and content searches.
Kind kind_of(ReplyKind kind) {
  const Shape paused = {{"paused", is_true}};
  const Shape cancelled = {{"cancelled", is_true}, {"generation", is_count}};
  switch (kind) {
    case ReplyKind::kConfigure:
      // Read inwards, the opening braces start the Kind, its list of shapes, one shape and its
      // first pair of key and check.
      return {{{{"cpu_target_percent", is_count},
                {"exclude_extensions", is_strings},
                {"exclude_names", is_strings},
                {"exclude_paths", is_strings},
                {"include_hidden", is_bool},
                {"max_content_file_bytes", is_count},
                {"roots", is_strings},
                {"use_default_exclusions", is_bool}}}};
    // A cancelled scan has no short form: it must carry the full set of counts, with "cancelled"
    // true among them.
    case ReplyKind::kScan:
      return {{paused,
               {{"cancelled", is_bool},
                {"dirs", is_count},
                {"errors", is_count},
                {"files", is_count},
                {"ms", is_number},
                {"removed", is_count},
                {"renamed", is_count},
                {"upserted", is_count}}}};
    case ReplyKind::kIndexContent:
      return {{paused, {{"indexed", is_count}, {"ms", is_number}, {"remaining", is_int}, {"skipped", is_count}}}};
    case ReplyKind::kSearchNames: {
      Check hit = object_of({{"is_dir", is_bool},
                             {"kind", is_match_kind},
                             {"mtime", is_int},
                             {"name", is_string},
                             {"path", is_string},
                             {"size", is_int}});
      return {{cancelled,
               {{"generation", is_count},
                {"more", is_bool},
                {"ms", is_number},
                {"query", is_string},
                {"results", array_of(hit)},
                {"total", is_count}}}};
    }
    case ReplyKind::kSearchContent: {
      Check hit = object_of({{"excerpt", is_string},
                             {"mtime", is_int},
                             {"name", is_string},
                             {"path", is_string},
                             {"score", is_number},
                             {"size", is_int}});
      return {{cancelled,
               {{"generation", is_count},
                {"ms", is_number},
                {"query", is_string},
                {"results", array_of(hit)},
                {"suggestion", is_string_or_null},
                {"total", is_count}}}};
    }
    case ReplyKind::kSearchApps: {
      Check hit = object_of(
          {{"bundle_id", is_string_or_null}, {"kind", is_match_kind}, {"name", is_string}, {"path", is_string}});
      return {{{{"ms", is_number}, {"query", is_string}, {"results", array_of(hit)}, {"total", is_count}}}};
    }
    case ReplyKind::kAppsRefresh:
      return {{{{"count", is_count}, {"ms", is_number}}}};
    case ReplyKind::kParseQuery: {
      Check filters = object_of({{"extensions", is_strings},
                                 {"folder", is_string_or_null},
                                 {"folders_only", is_bool},
                                 {"modified_within_secs", [](const json& v) { return v.is_null() || is_count(v); }},
                                 {"names_only", is_bool},
                                 {"size", is_size}});
      return {{{{"filters", filters}, {"phrases", is_strings}, {"terms", is_strings}, {"text", is_string}}}};
    }
    case ReplyKind::kStats:
      return {{{{"apps", is_count},
                {"cloud_only", is_count},
                {"content_indexed", is_count},
                {"content_pending", is_count},
                {"db_bytes", is_count},
                {"dirs", is_count},
                {"errors", is_count},
                {"exclusions", is_strings},
                {"files", is_count},
                {"offline_volumes", is_strings},
                {"recent_errors", is_strings},
                {"roots", is_strings},
                {"scan_in_progress", is_bool},
                {"too_large", is_count}}}};
    case ReplyKind::kMetaGet:
      return {{{{"value", is_string_or_null}}}};
    case ReplyKind::kOk:  // a wipe that set a damaged index aside names where
      return {{{{"ok", is_true}}, {{"ok", is_true}, {"set_aside", is_string}}}};
  }
  // A value outside the enum gets no shapes, so only an error reply would be accepted for it.
  return {};
}

// Objects keep their keys in ascending byte order at every depth. The
// reader sorts keys itself, so the order is checked on the text.
bool keys_sorted_in_text(std::string_view text) {
  bool ok = true;
  // Works as a stack: a nested object starts with no last key and leaves the outer object's key
  // untouched. Objects inside an array are each ordered on their own.
  std::vector<std::optional<std::string>> last_key;  // per open object
  auto callback = [&](int, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
        last_key.emplace_back();
        break;
      case json::parse_event_t::object_end:
        last_key.pop_back();
        break;
      case json::parse_event_t::key: {
        const auto& key = parsed.get_ref<const std::string&>();
        // std::string compares chars as unsigned bytes, which gives byte order. In {"b":1,"a":2}
        // "a" comes after "b" and fails; an equal key fails too, so duplicates are caught here
        // although the parsed value would hide them.
        if (last_key.back() && key <= *last_key.back()) ok = false;
        last_key.back() = key;
        break;
      }
      default:
        break;
    }
    // Keeps every value. Returning false would discard it, and a discarded top value reads as a
    // parse failure below.
    return true;
  };
  return !json::parse(text, callback, /*allow_exceptions=*/false).is_discarded() && ok;
}

}  // namespace

std::string reply_problem(std::string_view reply, ReplyKind kind) {
  json value = json::parse(reply, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return "not JSON: " + std::string(reply);
  if (!keys_sorted_in_text(reply)) return "keys out of byte order: " + std::string(reply);
  // The error envelope is accepted for every kind, with or without a fault, but a fault must be
  // one of the known names.
  if (matches(value, {{"error", is_string}}) || matches(value, {{"error", is_string}, {"fault", is_fault}})) return {};
  for (const Shape& shape : kind_of(kind).shapes) {
    if (matches(value, shape)) return {};
  }
  return "unexpected reply: " + std::string(reply);
}

std::string take_reply(char* reply) {
  // This text is not JSON, so a null reply shows up in reply_problem as a problem instead of
  // crashing the test.
  if (reply == nullptr) return "(null)";
  // Copied before the free; the caller's pointer must not be used afterwards.
  std::string text(reply);
  fw_string_free(reply);
  return text;
}

}  // namespace ferrow::testing
