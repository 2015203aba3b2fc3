/*
 * Writes the plain-text report from a set of facts, and holds the number formats it shares with
 * the window. diagnosticsReport() works from top to bottom, leaves out lines that have nothing to
 * say, and ends with three lists written by appendList(). Counts in the report go through plain(),
 * while sizes follow the default QLocale and so can look different from one user to the next.
 */
#include "app/windows/diagnostics_report.h"

#include <QLocale>
#include <QStringList>

#include "app/windows/build_info.h"

namespace ferrow::app {
namespace {

QString plain(int64_t n) { return QString::number(n); }

// A heading, then each item indented by two spaces, or "  none".
void appendList(QStringList& lines, const QString& heading, const std::vector<QString>& items) {
  lines << heading;
  if (items.empty()) lines << QStringLiteral("  none");
  for (const QString& item : items) lines << QStringLiteral("  ") + item;
}

}  // namespace

// Both overloads keep the order and give the same type, so appendList() and the window can treat
// paths and errors alike.
std::vector<QString> listTexts(const std::vector<std::string>& items) {
  std::vector<QString> out;
  for (const auto& item : items) out.push_back(QString::fromStdString(item));
  return out;
}

std::vector<QString> listTexts(const std::vector<JSONValue>& items) {
  std::vector<QString> out;
  for (const auto& item : items) out.push_back(QString::fromStdString(item.description()));
  return out;
}

QString groupedCount(int64_t count) { return QLocale().toString(static_cast<qint64>(count)); }

QString fileSizeText(int64_t bytes) {
  return QLocale().formattedDataSize(static_cast<qint64>(bytes), 2, QLocale::DataSizeSIFormat);
}

// The unit names match those of fileSizeText() but the steps are 1024: in an English locale
// 1,572,864 bytes reads "1.50 MB" here and "1.57 MB" there.
QString memorySizeText(uint64_t bytes) {
  return QLocale().formattedDataSize(static_cast<qint64>(bytes), 2, QLocale::DataSizeTraditionalFormat);
}

QString cpuPercentText(double percent) { return QString::number(percent, 'f', 1) + u'%'; }

QString diagnosticsReport(const DiagnosticsFacts& facts) {
  const CoreStats& s = facts.stats;
  QStringList lines;
  // With neither value set this line reads "Ferrow ? (?)".
  lines << QStringLiteral("Ferrow ") + orUnknown(facts.version) + QStringLiteral(" (") + orUnknown(facts.build) + u')';
  lines << QStringLiteral("Linux ") + facts.system;
  lines << QString();
  if (!facts.statsError.empty()) lines << QStringLiteral("Statistics failed: ") + QString::fromStdString(facts.statsError);
  // Figures that were never read are not reported as zeros.
  if (facts.statsRead || facts.statsError.empty()) {
    // When a call fails after an earlier one succeeded, the report has both the failure line above
    // and these older figures.
    lines << QStringLiteral("Files %1, folders %2, applications %3, database %4")
                 .arg(plain(s.files), plain(s.dirs), plain(s.apps), fileSizeText(s.dbBytes));
    lines << QStringLiteral("Scan in progress: ") +
                 (s.scanInProgress ? QStringLiteral("true") : QStringLiteral("false"));
    lines << QStringLiteral("Contents: indexed %1, pending %2, cloud-only skipped %3, too large %4, errors %5")
                 .arg(plain(s.contentIndexed), plain(s.contentPending), plain(s.cloudOnly), plain(s.tooLarge),
                      plain(s.errors));
  }
  if (!facts.scanFailure.empty()) {
    lines << QStringLiteral("Last full scan incomplete: ") + QString::fromStdString(facts.scanFailure);
  }
  if (!facts.statusText.empty()) lines << QStringLiteral("Status: ") + QString::fromStdString(facts.statusText);
  lines << QStringLiteral("Memory ") + memorySizeText(facts.memoryBytes) + QStringLiteral(", CPU ") +
               cpuPercentText(facts.cpuPercent);
  // An empty entry becomes a blank line once the lines are joined.
  lines << QString();
  appendList(lines, QStringLiteral("Indexed locations:"), listTexts(s.roots));
  appendList(lines, QStringLiteral("Excluded locations:"), listTexts(s.exclusions));
  appendList(lines, QStringLiteral("Recent errors:"), listTexts(s.recentErrors));
  return lines.join(u'\n');
}

}  // namespace ferrow::app
