// The frame every exported function goes through: the null-handle answer,
// reading text arguments, and catching any unexpected failure so that
// nothing crosses the C boundary.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/engine.h"
#include "ferrow.h"
#include "ffi/reply.h"

namespace ferrow::ffi {

inline engine::Engine& engine_of(FwEngine* handle) { return *reinterpret_cast<engine::Engine*>(handle); }
inline FwEngine* handle_of(engine::Engine* engine) { return reinterpret_cast<FwEngine*>(engine); }

// A text argument as valid UTF-8, invalid sequences replaced by U+FFFD; a
// null pointer is the empty text.
std::string text_arg(const char* text);

// Exactly one JSON value, with only space, tab, line feed or carriage return
// around it; no byte-order mark. A key given twice keeps its last value.
std::optional<nlohmann::json> read_json_value(std::string_view text);

// Answers op()'s reply value as reply text; "internal panic" when it fails
// unexpectedly.
template <class Op>
char* answer(Op&& op) noexcept {
  engine::Reply reply;
  try {
    reply = op();
  } catch (...) {
    try {
      reply = engine::error_reply("internal panic");
    } catch (...) {
      return nullptr;  // out of memory even for the envelope
    }
  }
  return out(reply);
}

// The same for an export that takes an engine: a null handle answers
// "null engine" and reads no argument.
template <class Op>
char* answer(FwEngine* handle, Op&& op) noexcept {
  return answer([&]() -> engine::Reply {
    if (handle == nullptr) return engine::error_reply("null engine");
    return op(engine_of(handle));
  });
}

// For exports without a result: any unexpected failure is swallowed.
template <class Op>
void swallow(Op&& op) noexcept {
  try {
    op();
  } catch (...) {
  }
}

}  // namespace ferrow::ffi
