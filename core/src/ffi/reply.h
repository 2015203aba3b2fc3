// The reply writer: a reply value becomes the compact JSON text that an
// export hands to its caller.
#pragma once

#include <nlohmann/json.hpp>

namespace ferrow::ffi {

// Writes the value as compact UTF-8 JSON, keys in the object's ascending byte
// order; quotation mark and backslash escaped, \b \t \n \f \r for those
// controls, \u00xx (lower-case) for every other control, everything else as
// its raw UTF-8 bytes. A non-finite double is written as null. A value that
// cannot be written (a string that is not valid UTF-8, binary data) gives
// {"error":"encode"}. The result is NUL-terminated and allocated with malloc;
// the caller owns it (fw_string_free). Null only when memory ran out.
char* out(const nlohmann::json& value) noexcept;

}  // namespace ferrow::ffi
