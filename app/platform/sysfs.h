// Reading the one-line attribute files of /sys.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ferrow::app::sysfs {

// The file's first line without trailing white space; none when unreadable.
std::optional<std::string> read(const std::filesystem::path& file);
// The first line as a decimal integer; none when unreadable or not one.
std::optional<int64_t> read_int(const std::filesystem::path& file);
// The entries of `dir` whose names begin with `prefix`, sorted; empty when
// it cannot be listed.
std::vector<std::filesystem::path> entries(const std::filesystem::path& dir, std::string_view prefix = {});

}  // namespace ferrow::app::sysfs
