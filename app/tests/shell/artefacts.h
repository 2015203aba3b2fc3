// Images the view tests keep for a person to look at: saved under
// artefacts/shell/ (or the folder given) beside the test executable, in the
// build folder. Tests check only colour probes; nothing compares these files.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QString>

namespace ferrow::app::testing {

inline void keepArtefact(const QImage& image, const QString& name, const QString& folder = QStringLiteral("shell")) {
  const QDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/artefacts/") + folder);
  if (dir.mkpath(QStringLiteral("."))) image.save(dir.filePath(name + QStringLiteral(".png")));
}

}  // namespace ferrow::app::testing
