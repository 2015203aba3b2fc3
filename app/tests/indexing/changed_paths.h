// Comparing and printing the changed paths a batch sends, for expectations.
#pragma once

#include <ostream>
#include <vector>

#include "app/shell/core.h"

namespace ferrow::app {

inline bool operator==(const ChangedPath& a, const ChangedPath& b) {
  return a.path == b.path && a.recursive == b.recursive;
}

inline void PrintTo(const ChangedPath& p, std::ostream* out) {
  *out << "{" << p.path << (p.recursive ? ", recursive}" : "}");
}

}  // namespace ferrow::app
