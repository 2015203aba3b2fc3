/*
 * Builds the bytes of test packages and offers the tools to alter them. What iwa_record returns
 * can be the payload of iwa_chunk, whose result can be a member's data for write_zip. To damage a
 * package, a test can read it, find a signature with find_all, overwrite a field at an offset from
 * it with put_le16 or put_le32, and write it back.
 */
#include "support/package_writer.h"

#include <snappy.h>
#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace ferrow::testing {

void write_zip(const std::string& path, const std::vector<ZipMember>& members) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  int err = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (archive == nullptr) throw std::runtime_error("zip_open " + path);
  for (const ZipMember& m : members) {
    // The archive keeps pointing at m.data until zip_close, which runs while
    // members is still alive.
    zip_source_t* src = zip_source_buffer(archive, m.data.data(), m.data.size(), 0);
    // Overwriting lets a repeated name replace the earlier member instead of failing.
    zip_flags_t flags = ZIP_FL_OVERWRITE | (m.cp437_name ? ZIP_FL_ENC_CP437 : ZIP_FL_ENC_UTF_8);
    zip_int64_t index = src ? zip_file_add(archive, m.name.c_str(), src, flags) : -1;
    // The archive takes over the source only when the add succeeds, so here it must be freed
    // separately.
    if (index < 0) {
      zip_source_free(src);
      zip_discard(archive);
      throw std::runtime_error("zip_file_add " + m.name);
    }
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                             m.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
  }
  // A failed close leaves the archive open, hence the discard.
  if (zip_close(archive) != 0) {
    zip_discard(archive);
    throw std::runtime_error("zip_close " + path);
  }
}

std::string iwa_chunk(std::string_view payload) {
  std::string block;
  snappy::Compress(payload.data(), payload.size(), &block);
  // The length has to fit in 3 bytes, so 16777215 is the largest.
  if (block.size() >= (1u << 24)) throw std::runtime_error("IWA block too long");
  std::string out;
  out.push_back('\0');
  // Lowest byte first: a length of 300 is written as 2C 01 00.
  for (int shift = 0; shift < 24; shift += 8) out.push_back(static_cast<char>((block.size() >> shift) & 0xFF));
  return out + block;
}

std::string iwa_record(std::string_view text) {
  std::string out;
  out += "\x08\x96\x01";  // field 1, varint 150
  out += "\x12";          // field 2, length-delimited
  // Seven bits a round, with the top bit set while more follow: 300 becomes AC 02. The test comes
  // after the push, so an empty text still gets its zero length byte.
  for (uint64_t n = text.size(); ; n >>= 7) {
    out.push_back(static_cast<char>((n & 0x7F) | (n > 0x7F ? 0x80 : 0)));
    if (n <= 0x7F) break;
  }
  out += text;
  // The explicit length keeps the final zero byte, which a plain literal would lose.
  out += std::string("\x18\x01\x20\x00", 4);  // fields 3 and 4, varints 1 and 0
  return out;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<size_t> find_all(std::string_view hay, std::string_view needle) {
  std::vector<size_t> out;
  // Stepping by one finds overlapping matches too: "aa" in "aaa" gives 0 and 1.
  for (size_t at = hay.find(needle); at != std::string_view::npos; at = hay.find(needle, at + 1)) {
    out.push_back(at);
  }
  return out;
}

void put_le16(std::string& bytes, size_t offset, uint16_t value) {
  // at throws std::out_of_range for an offset past the end, so the string never grows.
  bytes.at(offset) = static_cast<char>(value & 0xFF);
  bytes.at(offset + 1) = static_cast<char>(value >> 8);
}

void put_le32(std::string& bytes, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.at(offset + i) = static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace ferrow::testing
