// Byte limits the extraction tests pass to extract().
#pragma once

#include <cstdint>

namespace ferrow::extract {

inline constexpr uint64_t kNoLimit = UINT64_MAX;

}  // namespace ferrow::extract
