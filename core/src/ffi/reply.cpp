/*
 * Serialises a JSON value into one malloc'd block that is handed to a C caller. write_value
 * recurses through objects and arrays and appends each piece to a Buffer, which out then releases
 * as the reply. A value without a JSON form throws EncodeError, which out turns into a fixed error
 * text, while running out of memory ends in a null pointer. Recursion goes as deep as the value is
 * nested.
 */
#include "ffi/reply.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "util/unicode.h"

namespace ferrow::ffi {

using nlohmann::json;

namespace {

// A growing malloc'd buffer that becomes the reply text itself.
class Buffer {
 public:
  // data_ starts as null, so this first realloc acts as malloc.
  Buffer() { grow(128); }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  ~Buffer() { std::free(data_); }

  void put(char c) {
    if (size_ == capacity_) grow(capacity_ * 2);
    data_[size_++] = c;
  }
  void put(std::string_view s) {
    // Doubling keeps repeated appends cheap; the second operand covers a piece larger than that.
    // With 120 of 128 bytes used, 300 more give a capacity of 420.
    if (capacity_ - size_ < s.size()) grow(std::max(capacity_ * 2, size_ + s.size()));
    std::memcpy(data_ + size_, s.data(), s.size());
    size_ += s.size();
  }
  std::string_view view() const { return {data_, size_}; }
  // NUL-terminates and hands the block over.
  char* release() {
    // The terminator may itself grow the block, so it goes in before the pointer is given up.
    // Leaving data_ null keeps the destructor from freeing the caller's text.
    put('\0');
    size_ = capacity_ = 0;
    return std::exchange(data_, nullptr);
  }

 private:
  void grow(size_t capacity) {
    void* p = std::realloc(data_, capacity);
    // A failed realloc leaves the old block in place and data_ still points to it, so the
    // destructor frees it during unwinding.
    if (p == nullptr) throw std::bad_alloc();
    data_ = static_cast<char*>(p);
    capacity_ = capacity;
  }

  char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

struct EncodeError {};

void write_string(std::string_view s, Buffer& buf) {
  if (!unicode::is_valid_utf8(s)) throw EncodeError{};
  static constexpr char kHex[] = "0123456789abcdef";
  buf.put('"');
  size_t run = 0;  // start of the bytes not written yet
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // Plain bytes only extend the pending run, which is copied in one piece at the next escape or
    // at the end. For a"b, "a" is written at the quote, then the escape, then "b" after the loop.
    // Bytes of multi-byte characters are 0x80 or above and pass untouched, which needs the
    // unsigned type.
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    buf.put(s.substr(run, i - run));
    run = i + 1;
    switch (c) {
      case '"': buf.put("\\\""); break;
      case '\\': buf.put("\\\\"); break;
      case '\b': buf.put("\\b"); break;
      case '\t': buf.put("\\t"); break;
      case '\n': buf.put("\\n"); break;
      case '\f': buf.put("\\f"); break;
      case '\r': buf.put("\\r"); break;
      default: {
        const char esc[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        buf.put(std::string_view(esc, sizeof esc));
      }
    }
  }
  buf.put(s.substr(run));
  buf.put('"');
}

template <class T>
void write_integer(T n, Buffer& buf) {
  // Enough for any 64-bit value, which takes at most 20 characters with its sign.
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, n);
  buf.put(std::string_view(digits, static_cast<size_t>(end - digits)));
}

// The shortest text that reads back as the same double; ".0" keeps an
// integral value recognisable as a double.
void write_double(double d, Buffer& buf) {
  // JSON has no notation for infinity or NaN.
  if (!std::isfinite(d)) {
    buf.put("null");
    return;
  }
  char digits[32];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, d);
  std::string_view text(digits, static_cast<size_t>(end - digits));
  buf.put(text);
  // 2.0 is converted to "2" and gains ".0", while 0.5 and 1e+30 already show a point or an
  // exponent.
  if (text.find_first_of(".e") == std::string_view::npos) buf.put(".0");
}

void write_value(const json& v, Buffer& buf);

void write_object(const json& v, Buffer& buf) {
  buf.put('{');
  bool first = true;
  for (const auto& [key, item] : v.items()) {
    if (!first) buf.put(',');
    first = false;
    write_string(key, buf);
    buf.put(':');
    write_value(item, buf);
  }
  buf.put('}');
}

void write_value(const json& v, Buffer& buf) {
  switch (v.type()) {
    case json::value_t::null: buf.put("null"); return;
    case json::value_t::boolean: buf.put(v.get<bool>() ? "true" : "false"); return;
    case json::value_t::number_unsigned: write_integer(v.get<uint64_t>(), buf); return;
    case json::value_t::number_integer: write_integer(v.get<int64_t>(), buf); return;
    case json::value_t::number_float: write_double(v.get<double>(), buf); return;
    case json::value_t::string: write_string(v.get_ref<const std::string&>(), buf); return;
    case json::value_t::object: write_object(v, buf); return;
    case json::value_t::array: {
      buf.put('[');
      for (size_t i = 0; i < v.size(); ++i) {
        if (i) buf.put(',');
        write_value(v[i], buf);
      }
      buf.put(']');
      return;
    }
    default: throw EncodeError{};  // binary and discarded values have no JSON text
  }
}

char* copy_text(std::string_view text) {
  Buffer buf;
  buf.put(text);
  return buf.release();
}

}  // namespace

char* out(const json& value) noexcept {
  try {
    try {
      Buffer buf;
      write_value(value, buf);
      // Checked before release adds the terminator: a NUL inside the text would cut it short for a
      // C reader.
      if (std::memchr(buf.view().data(), '\0', buf.view().size()) != nullptr) {
        return copy_text(R"({"error":"nul"})");
      }
      return buf.release();
    } catch (const EncodeError&) {
      // Nested inside the outer try because this copy allocates too; if it throws, the outer
      // handler answers null.
      return copy_text(R"({"error":"encode"})");
    }
  } catch (...) {
    return nullptr;
  }
}

}  // namespace ferrow::ffi
