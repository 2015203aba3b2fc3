// Text of iWork documents (pages, numbers, key). Their content sits in IWA
// files: chunks of Snappy-compressed serialised records. Rather than
// interpreting the records, the decoded bytes are cut into runs of readable
// characters and the runs that look like prose are kept.
//
// A document is a package folder (holding "Index.zip", or IWA files in its
// folder "Index") or a single ZIP file. Nothing here keeps state; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "extract/zip.h"
#include "platform/file.h"
#include "util/result.h"

namespace ferrow::extract {

// Text of the document at path, white space collapsed; the empty text when
// nothing readable is found. Fails only when the single file or the package's
// "Index.zip" cannot be opened or is not a ZIP archive (system text or the
// reader's description). Output that passes 1 MiB is returned at once,
// uncollapsed, for the caller to cut.
Result<std::string> iwork_text(const std::string& path, const PackageLimits& limits = {});
// The same over an opened package folder or file (takes ownership).
Result<std::string> iwork_text(platform::OpenFile file, const PackageLimits& limits = {});

// The IWA files of a ZIP file (entries whose names end in ".iwa", in any
// folder), in archive order. Entries that are missing, declared larger than
// limits.entry_bytes or damaged are passed over.
Result<std::vector<std::string>> iwa_from_zip(const std::string& path, const PackageLimits& limits = {});

// The decoded bytes of one IWA file. Decoding stops at the first byte that
// does not start a chunk, or once more than max_decoded_bytes are out (the
// block that crossed stays). Blocks that fail to decompress are passed over.
std::string decode_iwa(std::string_view iwa, uint64_t max_decoded_bytes = kMaxEntryBytes);

// A run of n characters, a of them alphabetic, is prose when n >= 4,
// 2a >= n, and a >= 6 or it holds a space. run: valid UTF-8.
bool keep_run(std::string_view run);

// Appends the runs of the decoded bytes that keep_run accepts, each followed
// by one space. Runs end at U+FFFD, at every ill-formed UTF-8 sequence (as if
// replaced by U+FFFD) and at control characters other than tab and line
// feed; the breaking characters are dropped. Returns true, having stopped,
// once out passes max_out_bytes.
bool append_runs(std::string_view decoded, std::string& out, size_t max_out_bytes);

}  // namespace ferrow::extract
