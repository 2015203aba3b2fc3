/*
 * Turns raw column numbers into ColumnID values, and those into translated headings.
 */
#include "app/launcher/search_types.h"

#include <QCoreApplication>

namespace ferrow::app {

std::optional<ColumnID> column_from_raw(int raw) {
  // The bounds mirror the enum's values, so a fourth column must change this line as well as
  // kAllColumns.
  if (raw < 0 || raw > 2) return std::nullopt;
  return static_cast<ColumnID>(raw);
}

QString column_title(ColumnID c) {
  switch (c) {
    case ColumnID::apps:
      return QCoreApplication::translate("ColumnID", "Applications");
    case ColumnID::names:
      return QCoreApplication::translate("ColumnID", "File names");
    case ColumnID::contents:
      return QCoreApplication::translate("ColumnID", "File contents");
  }
  return {};
}

}  // namespace ferrow::app
