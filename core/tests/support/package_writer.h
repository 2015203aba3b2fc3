// Builds package fixtures with the libraries' own writers: ZIP archives with
// libzip and IWA chunks with Snappy. Shared by the tests and the benchmarks,
// so it uses no test framework; a failure to write throws.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ferrow::testing {

struct ZipMember {
  std::string name;
  std::string data;
  bool deflate = true;       // else stored, so the data appears verbatim in the file
  bool cp437_name = false;   // name stored as raw bytes without the UTF-8 flag
};

// Writes an archive holding the members in order.
void write_zip(const std::string& path, const std::vector<ZipMember>& members);

// One IWA chunk: 0x00, the block's length in 3 little-endian bytes, then the
// payload as one raw Snappy block.
std::string iwa_chunk(std::string_view payload);

// A protobuf-like record as the decoded IWA bytes hold it: a few varint and
// length-delimited fields around the text.
std::string iwa_record(std::string_view text);

std::string read_file(const std::string& path);
void write_file(const std::string& path, std::string_view bytes);

// Offsets of every occurrence of needle in hay.
std::vector<size_t> find_all(std::string_view hay, std::string_view needle);
void put_le16(std::string& bytes, size_t offset, uint16_t value);
void put_le32(std::string& bytes, size_t offset, uint32_t value);

// Signatures of a ZIP archive's records, for the tests that damage them.
inline constexpr std::string_view kZipLocalHeader = "PK\x03\x04";
inline constexpr std::string_view kZipCentralHeader = "PK\x01\x02";
inline constexpr std::string_view kZipEndRecord = "PK\x05\x06";

}  // namespace ferrow::testing
