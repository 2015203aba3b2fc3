#include "app/shell/index_fault.h"

#include "app/shell/localized.h"

namespace ferrow::app {

QString indexFaultText(IndexFault fault) {
  switch (fault) {
    case IndexFault::kDiskFull:
      return localized("The disk holding the index is full: indexing resumes when space is freed");
    case IndexFault::kIoError:
      return localized("The index cannot be read or written: indexing resumes when it can");
    case IndexFault::kDamaged:
      return localized("The index is damaged: rebuild it to search again");
  }
  return {};
}

QString indexFaultBrief(IndexFault fault) {
  switch (fault) {
    case IndexFault::kDiskFull:
      return localized("The disk holding the index is full");
    case IndexFault::kIoError:
      return localized("The index cannot be read or written");
    case IndexFault::kDamaged:
      return localized("The index is damaged");
  }
  return {};
}

}  // namespace ferrow::app
