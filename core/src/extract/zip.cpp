/*
 * Opens Zip archives read-only through libzip and inflates their entries into memory under a byte
 * limit set by the caller. Opening refuses anything but a non-empty regular file, then hands
 * ownership along a chain: descriptor, stdio stream, libzip source, archive. find turns a name
 * into an index and a declared size, read inflates by that index, and read_named joins the two. A
 * ZipEntry holds nothing but numbers, so it is meaningful only with the archive that produced it.
 */
#include "extract/zip.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/os_error.h"
#include "util/unicode.h"

namespace ferrow::extract {
namespace {

bool is_unsupported(int code) {
  switch (code) {
    case ZIP_ER_MULTIDISK:
    case ZIP_ER_COMPNOTSUPP:
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
    case ZIP_ER_OPNOTSUPP:
      return true;
    default:
      return false;
  }
}

std::string describe(zip_error_t* error) {
  int code = zip_error_code_zip(error);
  // Tested before the system type, so a code on the list is called unsupported whatever else the
  // error carries.
  if (is_unsupported(code)) return std::string("unsupported Zip archive: ") + zip_error_strerror(error);
  if (zip_error_system_type(error) == ZIP_ET_SYS) {
    int errnum = zip_error_code_system(error);
    if (errnum != 0) return "i/o error: " + platform::os_error_text(errnum);
    return std::string("i/o error: ") + zip_error_strerror(error);
  }
  return std::string("invalid Zip archive: ") + zip_error_strerror(error);
}

// Gives failures detected by this code the same wording as those libzip reports. The text is built
// before zip_error_fini, since the string from zip_error_strerror belongs to the error object.
std::string describe_code(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = describe(&error);
  zip_error_fini(&error);
  return text;
}

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
struct SourceFreer {
  void operator()(zip_source_t* s) const { zip_source_free(s); }
};
struct EntryCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

}  // namespace

// zip_discard closes without writing anything back, and frees the source and its stream along with
// the archive.
void ZipArchive::Closer::operator()(::zip* archive) const { zip_discard(archive); }

Result<ZipArchive> ZipArchive::open(const std::string& path) {
  auto file = platform::open_no_follow(path);
  if (!file) return fail(platform::os_error_text(file.error()));
  return open(std::move(*file));
}

Result<ZipArchive> ZipArchive::open(platform::OpenFile opened) {
  auto regular = platform::require_regular(std::move(opened));
  if (!regular) return fail(platform::os_error_text(regular.error()));
  platform::OpenFile& file = *regular;
  // The reader would take an empty file for an empty archive; it is not one.
  if (file.size_bytes == 0) return fail(describe_code(ZIP_ER_NOZIP));
  // fdopen leaves the descriptor open when it fails, so file.fd keeps it until the stream exists;
  // without the release that follows, it would be closed twice.
  std::unique_ptr<FILE, FileCloser> stream(::fdopen(file.fd.get(), "rb"));
  if (!stream) return fail("i/o error: " + platform::os_error_text(errno));
  file.fd.release();  // now owned by the stream

  zip_error_t error;
  zip_error_init(&error);
  // The source closes the stream when it is freed.
  std::unique_ptr<zip_source_t, SourceFreer> source(zip_source_filep_create(stream.get(), 0, -1, &error));
  if (!source) {
    std::string text = describe(&error);
    zip_error_fini(&error);
    return fail(text);
  }
  stream.release();
  // On failure the source still belongs to the caller and its unique_ptr frees it, closing the
  // stream; on success the archive owns it. That is why the release comes only after the null
  // check.
  zip_t* archive = zip_open_from_source(source.get(), ZIP_RDONLY, &error);
  if (archive == nullptr) {
    std::string text = describe(&error);
    zip_error_fini(&error);
    return fail(text);
  }
  source.release();  // now owned by the archive
  zip_error_fini(&error);
  return ZipArchive(archive);
}

std::vector<std::string> ZipArchive::names() const {
  std::vector<std::string> out;
  zip_int64_t count = zip_get_num_entries(zip_.get(), 0);
  out.reserve(count > 0 ? static_cast<size_t>(count) : 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(zip_.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
    // Skipped entries make the list shorter than the archive, so a position in it is not an entry
    // index.
    if (name == nullptr) continue;
    std::string_view view(name);
    // A name flagged as UTF-8 that is not comes back raw.
    if (!unicode::is_valid_utf8(view)) continue;
    out.emplace_back(view);
  }
  return out;
}

Result<ZipEntry> ZipArchive::find(const std::string& name) const {
  zip_int64_t index = zip_name_locate(zip_.get(), name.c_str(), ZIP_FL_ENC_GUESS);
  if (index < 0) return fail("no entry named " + name);
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(zip_.get(), static_cast<zip_uint64_t>(index), 0, &st) != 0) {
    return fail(describe(zip_get_error(zip_.get())));
  }
  // libzip marks in valid which fields it filled in; without this bit st.size would not be the
  // declared size.
  if ((st.valid & ZIP_STAT_SIZE) == 0) return fail(describe_code(ZIP_ER_INCONS));
  return ZipEntry{static_cast<uint64_t>(index), st.size};
}

Result<std::string> ZipArchive::read(const ZipEntry& entry, uint64_t max_bytes) {
  std::unique_ptr<zip_file_t, EntryCloser> file(zip_fopen_index(zip_.get(), entry.index, 0));
  if (!file) return fail(describe(zip_get_error(zip_.get())));
  constexpr uint64_t kChunkBytes = 256 * 1024;
  std::string out;
  // The declared size is only a hint, capped so that a huge claim cannot reserve more than
  // max_bytes.
  out.reserve(static_cast<size_t>(std::min(entry.size_bytes, max_bytes)));
  // Reading goes on until the reader reports the end: only then has it
  // compared the CRC-32 and the size with what the archive declares.
  for (;;) {
    // Asks for one byte past max_bytes, so an entry longer than that is seen.
    uint64_t want = std::min(kChunkBytes, max_bytes + 1 - out.size());
    // With max_bytes 10 the first pass asks for 11 bytes. An entry of 10 returns 10, then the next
    // pass asks for 1 and gets 0, the end; an entry of 12 returns 11 and fails the size test
    // below.
    size_t len = out.size();
    out.resize(len + want);
    zip_int64_t n = zip_fread(file.get(), out.data() + len, want);
    if (n < 0) {
      out.resize(len);
      inflated_bytes_ += len;
      return fail(describe(zip_file_get_error(file.get())));
    }
    out.resize(len + static_cast<size_t>(n));
    if (n == 0) break;
    if (out.size() > max_bytes) {
      inflated_bytes_ += out.size();
      return fail("invalid Zip archive: entry holds more than " + std::to_string(max_bytes) + " bytes");
    }
  }
  inflated_bytes_ += out.size();
  return out;
}

Result<std::string> ZipArchive::read_named(const std::string& name, uint64_t max_bytes) {
  auto entry = find(name);
  if (!entry) return fail(entry.error());
  // Refused on the declared size before the entry is opened, so this failure adds nothing to
  // inflated_bytes_.
  if (entry->size_bytes > max_bytes) {
    return fail("entry " + name + " declares " + std::to_string(entry->size_bytes) + " bytes, above " +
                std::to_string(max_bytes));
  }
  return read(*entry, max_bytes);
}

}  // namespace ferrow::extract
