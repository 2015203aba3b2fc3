// Reading the ZIP archives that office documents and iWork packages are made
// of. Failures read "invalid Zip archive: {}" (damaged structure or data),
// "unsupported Zip archive: {}" (a feature this reader lacks: several disks,
// an unknown compression method, encryption) or "i/o error: {}" (the system
// failed to read; the detail is "{} (os error {})" when it gave an error
// number). A file that cannot be opened fails with its system text alone.
//
// A ZipArchive is used by one thread at a time; separate archives are
// independent.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "util/result.h"

struct zip;

namespace ferrow::extract {

// The most bytes read from one package entry or IWA file, uncompressed.
inline constexpr uint64_t kMaxEntryBytes = 64ull << 20;

// Bounds on the work of reading one package. Once total_bytes have been
// inflated or read in all, no further entry or file of the document is read:
// a document within the size limit may hold thousands of large parts.
struct PackageLimits {
  uint64_t entry_bytes = kMaxEntryBytes;
  uint64_t total_bytes = 256ull << 20;
};

struct ZipEntry {
  uint64_t index = 0;
  uint64_t size_bytes = 0;  // uncompressed, as the archive declares it
};

class ZipArchive {
 public:
  // Opens path with platform::open_regular and reads its central directory.
  static Result<ZipArchive> open(const std::string& path);
  // Takes ownership of file. Anything but a regular file fails with its
  // system text: EISDIR for a folder, EINVAL otherwise.
  static Result<ZipArchive> open(platform::OpenFile file);

  // Entry names in archive order, as UTF-8 (names stored without the UTF-8
  // flag are read as code page 437). Names that are not valid UTF-8 are left
  // out.
  std::vector<std::string> names() const;

  // The entry with that exact name; the first one when the name repeats.
  Result<ZipEntry> find(const std::string& name) const;

  // Inflates the whole entry, so that its CRC-32 and size are checked at the
  // end. An entry that yields more than max_bytes fails once that is passed.
  Result<std::string> read(const ZipEntry& entry, uint64_t max_bytes);

  // Finds, checks the declared size against max_bytes and reads: the common
  // path of both package readers. Any failure (missing, declared larger,
  // damaged) is an error.
  Result<std::string> read_named(const std::string& name, uint64_t max_bytes);

  // Bytes inflated by every read so far, failed reads included: the work a
  // document has cost, which callers bound.
  uint64_t inflated_bytes() const { return inflated_bytes_; }

 private:
  struct Closer {
    void operator()(::zip* archive) const;
  };
  explicit ZipArchive(::zip* archive) : zip_(archive) {}

  std::unique_ptr<::zip, Closer> zip_;
  uint64_t inflated_bytes_ = 0;
};

}  // namespace ferrow::extract
