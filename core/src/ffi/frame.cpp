#include "ffi/frame.h"

#include "util/unicode.h"

namespace ferrow::ffi {

std::string text_arg(const char* text) { return text == nullptr ? std::string() : unicode::lossy_utf8(text); }

std::optional<nlohmann::json> read_json_value(std::string_view text) {
  // The reader would skip a byte-order mark silently.
  if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  auto value = nlohmann::json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

}  // namespace ferrow::ffi
