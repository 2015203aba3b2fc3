/*
 * Answers from build-time macros and QSysInfo, keeping no state; a missing version or build stays
 * empty until orUnknown() makes it "?".
 */
#include "app/windows/build_info.h"

#include <QSysInfo>

namespace ferrow::app {
QString appVersion() { return QStringLiteral(FERROW_VERSION); }

QString appBuild() { return QStringLiteral(FERROW_BUILD_NUMBER); }

QString orUnknown(const QString& value) { return value.isEmpty() ? QStringLiteral("?") : value; }

QString systemDescription() {
  return QSysInfo::kernelVersion() + QStringLiteral(" (") + QSysInfo::prettyProductName() + u')';
}

}  // namespace ferrow::app
