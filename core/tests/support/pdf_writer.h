// Small PDF documents written by hand: one Helvetica text page per entry,
// uncompressed, with a correct cross-reference table. Shared by the tests and
// the benchmarks, so it uses no test framework.
#pragma once

#include <string>
#include <vector>

namespace ferrow::testing {

// Each page holds its lines (Latin-1 text) top to bottom.
std::string make_pdf(const std::vector<std::vector<std::string>>& pages);

}  // namespace ferrow::testing
