#include "extract/iwork.h"

#include <snappy.h>

#include <optional>

#include "extract/markup.h"
#include "extract/text.h"
#include "platform/file.h"
#include "platform/os_error.h"
#include "util/unicode.h"

namespace ferrow::extract {
namespace {

// The length a raw Snappy block declares, when its input could produce it.
// Snappy sizes its output from that length before decoding anything, so a
// few bytes could otherwise ask for 4 GiB. No element yields more than 64
// bytes from 3 of input (a copy with a 2-byte offset).
std::optional<size_t> honest_length(std::string_view block) {
  size_t declared = 0;
  if (!snappy::GetUncompressedLength(block.data(), block.size(), &declared)) return std::nullopt;
  size_t varint_bytes = 0;
  while (varint_bytes < block.size() && (static_cast<unsigned char>(block[varint_bytes]) & 0x80) != 0) {
    ++varint_bytes;
  }
  uint64_t body_bytes = block.size() - std::min(block.size(), varint_bytes + 1);
  if (uint64_t{declared} * 3 > body_bytes * 64) return std::nullopt;
  return declared;
}

// Appends one raw Snappy block; false (out unchanged) when it does not decode.
bool append_snappy_block(std::string_view block, std::string& out) {
  auto declared = honest_length(block);
  if (!declared) return false;
  size_t old_size = out.size();
  out.resize(old_size + *declared);
  if (snappy::RawUncompress(block.data(), block.size(), out.data() + old_size)) return true;
  out.resize(old_size);
  return false;
}

// The chunk at offset: its block (cut short when the data ends first) and the
// offset after it. None when fewer than 4 bytes remain or the byte there is
// not 0x00.
struct Chunk {
  std::string_view block;
  size_t next = 0;
};
std::optional<Chunk> chunk_at(std::string_view iwa, size_t offset) {
  if (iwa.size() - offset < 4 || iwa[offset] != '\0') return std::nullopt;
  auto byte = [&](size_t i) { return static_cast<size_t>(static_cast<unsigned char>(iwa[offset + i])); };
  size_t length = byte(1) | byte(2) << 8 | byte(3) << 16;
  size_t start = offset + 4;
  size_t available = std::min(length, iwa.size() - start);
  return Chunk{iwa.substr(start, available), start + available};
}

// What the blocks declare in all (as far as their inputs can honestly
// produce), to size the output once.
uint64_t declared_total(std::string_view iwa, uint64_t max_decoded_bytes) {
  uint64_t total = 0;
  for (auto chunk = chunk_at(iwa, 0); chunk && total <= max_decoded_bytes; chunk = chunk_at(iwa, chunk->next)) {
    total += honest_length(chunk->block).value_or(0);
  }
  return total;
}

// next_char_lossy with the common ASCII case inline.
char32_t step(std::string_view bytes, size_t& i) {
  auto b = static_cast<unsigned char>(bytes[i]);
  if (b < 0x80) {
    ++i;
    return b;
  }
  return unicode::next_char_lossy(bytes, i);
}

bool is_run_break(char32_t c) {
  return c == unicode::kReplacement || c <= 0x08 || (c >= 0x0B && c <= 0x1F) || (c >= 0x7F && c <= 0x9F);
}

bool has_iwa_extension(std::string_view name) {
  size_t dot = name.rfind('.');
  return dot != std::string_view::npos && dot > 0 && name.substr(dot + 1) == "iwa";
}

std::vector<std::string> iwa_from_archive(ZipArchive& archive, const PackageLimits& limits) {
  std::vector<std::string> out;
  for (const std::string& name : archive.names()) {
    if (!name.ends_with(".iwa")) continue;
    if (archive.inflated_bytes() >= limits.total_bytes) break;
    auto bytes = archive.read_named(name, limits.entry_bytes);
    if (bytes) out.push_back(std::move(*bytes));
  }
  return out;
}

// The IWA files directly inside the package's "Index" folder, in listing
// order. Only regular files, none larger than limits.entry_bytes.
std::vector<std::string> iwa_from_index_folder(int package_fd, const PackageLimits& limits) {
  std::vector<std::string> out;
  auto index = platform::open_no_follow("Index", package_fd);
  if (!index || index->type != platform::FileType::kDirectory) return out;
  auto names = platform::list_dir(index->fd.get());
  if (!names) return out;
  uint64_t total_bytes = 0;
  for (const std::string& name : *names) {
    if (!has_iwa_extension(name)) continue;
    if (total_bytes >= limits.total_bytes) break;
    auto file = platform::open_regular(name, index->fd.get());
    if (!file || static_cast<uint64_t>(file->size_bytes) > limits.entry_bytes) continue;
    auto bytes = platform::read_at_most(file->fd.get(), limits.entry_bytes, static_cast<size_t>(file->size_bytes));
    if (!bytes) continue;
    total_bytes += bytes->size();
    out.push_back(std::move(*bytes));
  }
  return out;
}

Result<std::vector<std::string>> iwa_from_zip_file(platform::OpenFile file, const PackageLimits& limits) {
  auto archive = ZipArchive::open(std::move(file));
  if (!archive) return fail(archive.error());
  return iwa_from_archive(*archive, limits);
}

Result<std::vector<std::string>> iwa_from_package(int package_fd, const PackageLimits& limits) {
  auto index_zip = platform::stat_at("Index.zip", package_fd, false);
  if (!index_zip || index_zip->type != platform::FileType::kRegular) {
    return iwa_from_index_folder(package_fd, limits);
  }
  auto file = platform::open_regular("Index.zip", package_fd);
  if (!file) return fail(platform::os_error_text(file.error()));
  return iwa_from_zip_file(std::move(*file), limits);
}

}  // namespace

Result<std::vector<std::string>> iwa_from_zip(const std::string& path, const PackageLimits& limits) {
  auto file = platform::open_regular(path);
  if (!file) return fail(platform::os_error_text(file.error()));
  return iwa_from_zip_file(std::move(*file), limits);
}

std::string decode_iwa(std::string_view iwa, uint64_t max_decoded_bytes) {
  std::string out;
  out.reserve(static_cast<size_t>(declared_total(iwa, max_decoded_bytes)));
  for (auto chunk = chunk_at(iwa, 0); chunk; chunk = chunk_at(iwa, chunk->next)) {
    append_snappy_block(chunk->block, out);
    if (out.size() > max_decoded_bytes) break;
  }
  return out;
}

bool keep_run(std::string_view run) {
  size_t chars = 0;
  size_t alphabetic = 0;
  bool has_space = false;
  for (size_t i = 0; i < run.size();) {
    char32_t c = step(run, i);
    ++chars;
    if (unicode::is_alphabetic(c)) ++alphabetic;
    if (c == U' ') has_space = true;
  }
  return chars >= 4 && 2 * alphabetic >= chars && (alphabetic >= 6 || has_space);
}

bool append_runs(std::string_view decoded, std::string& out, size_t max_out_bytes) {
  auto take = [&](std::string_view run) {
    if (!keep_run(run)) return false;
    out += run;
    out += ' ';
    return out.size() > max_out_bytes;
  };
  size_t run_start = 0;
  for (size_t i = 0; i < decoded.size();) {
    size_t at = i;
    if (!is_run_break(step(decoded, i))) continue;
    if (take(decoded.substr(run_start, at - run_start))) return true;
    run_start = i;
  }
  return take(decoded.substr(run_start));
}

Result<std::string> iwork_text(const std::string& path, const PackageLimits& limits) {
  auto file = platform::open_no_follow(path);
  if (!file) return fail(platform::os_error_text(file.error()));
  return iwork_text(std::move(*file), limits);
}

Result<std::string> iwork_text(platform::OpenFile file, const PackageLimits& limits) {
  Result<std::vector<std::string>> iwas;
  if (file.type == platform::FileType::kDirectory) {
    iwas = iwa_from_package(file.fd.get(), limits);
  } else {
    iwas = iwa_from_zip_file(std::move(file), limits);
  }
  if (!iwas) return fail(iwas.error());

  std::string out;
  for (std::string& iwa : *iwas) {
    std::string decoded = decode_iwa(iwa);
    std::string().swap(iwa);  // done with it
    if (append_runs(decoded, out, kMaxTextBytes)) return out;
  }
  return collapse_ws(out);
}

}  // namespace ferrow::extract
