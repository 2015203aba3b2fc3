// Property lists as application bundles carry them (Contents/Info.plist), in
// the XML, binary and old text formats, reduced to what the catalogue reads:
// the top-level dictionary's strings and booleans.
//
// The bytes come from outside (any bundle a user can drop into a folder), so
// every reader is bounded: no recursion past kMaxPlistDepth, no read outside
// the input. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

namespace ferrow::apps {

// Deeper nesting than this makes the whole property list unreadable.
inline constexpr size_t kMaxPlistDepth = 256;

// A top-level value: a string (valid UTF-8), a boolean, or anything else
// (number, date, data, array, dictionary) as monostate.
using PlistValue = std::variant<std::monostate, bool, std::string>;
using PlistDict = std::unordered_map<std::string, PlistValue>;

// The top-level dictionary of a property list in any of the three formats;
// nothing when the bytes are not a property list or its top-level value is not
// a dictionary.
std::optional<PlistDict> parse_plist(std::string_view bytes);

// The same for one format each.
std::optional<PlistDict> parse_xml_plist(std::string_view bytes);
std::optional<PlistDict> parse_binary_plist(std::string_view bytes);
std::optional<PlistDict> parse_text_plist(std::string_view bytes);

}  // namespace ferrow::apps
