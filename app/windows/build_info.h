// What this build and this system are, as support reads them in the
// feedback mail and the diagnostics report. QtCore only; any thread.
#pragma once

#include <QString>

namespace ferrow::app {

// The project version and the build number this binary was built with
// (CMake: the project's VERSION, FERROW_BUILD_NUMBER); either may be empty.
QString appVersion();
QString appBuild();

// What the report and the mail show for a version or build: "?" when empty.
QString orUnknown(const QString& value);

// The kernel release and the distribution's name for itself, e.g.
// "6.1.0-18-amd64 (Debian GNU/Linux 12 (bookworm))". The name comes from
// /etc/os-release and may hold any character.
QString systemDescription();

}  // namespace ferrow::app
