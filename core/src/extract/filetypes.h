// Whether the index should ever try to extract an entry's text, from its name
// alone. Pure; never allocates or touches the disk.
#pragma once

#include <string_view>

namespace ferrow::extract {

// ext: lower-case extension without its dot (as exclude::extension gives it).
// True for the 90 text and 22 document extensions that have an extractor.
bool is_extractable(std::string_view ext);

// name: a file name without extension. True exactly for a few well-known text
// files (Makefile, README, ...), compared case-sensitively.
bool maybe_text_without_extension(std::string_view name);

// True exactly for key, numbers and pages: the package extensions whose
// folders are extracted.
bool is_iwork(std::string_view ext);

}  // namespace ferrow::extract
