/*
 * Runs an indexer's tool through the ProcessRunner and reduces what it prints to one trimmed line.
 */
#include "app/platform/desktop_indexer.h"

#include <QFileInfo>

#include "app/platform/process_runner.h"

namespace ferrow::app {

QString firstOutputLine(ProcessRunner& runner, const QString& program, const QStringList& arguments) {
  const QFileInfo tool(program);
  if (!tool.isFile() || !tool.isExecutable()) return {};
  const auto result = runner.run({.program = program,
                                  .arguments = arguments,
                                  .capture = ProcessRequest::Capture::kStdout,
                                  .cLocale = true});
  const QByteArray& out = result.output;
  // The index is -1 when no newline came, and the whole output is then the line; "a\nb" gives "a".
  const auto end = out.indexOf('\n');
  return QString::fromUtf8(end < 0 ? out : out.left(end)).trimmed();
}

}  // namespace ferrow::app
