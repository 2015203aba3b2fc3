// The diagnostics report a user pastes into a support request, and the
// number texts the diagnostics window shares with it. QtCore only; any
// thread, though the locale-dependent texts read the default QLocale.
#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

#include "app/shell/models.h"

namespace ferrow::app {

// A count with the user's digit grouping ("12,345"; "12.345" in German).
QString groupedCount(int64_t count);
// Byte counts as the user reads them: a file's in powers of 1000, memory's
// in powers of 1024, each in the user's number format.
QString fileSizeText(int64_t bytes);
QString memorySizeText(uint64_t bytes);
// One decimal and a percent sign, with a decimal point in every locale.
QString cpuPercentText(double percent);

// Everything the report says.
struct DiagnosticsFacts {
  QString version;  // empty reads "?"
  QString build;    // empty reads "?"
  QString system;   // systemDescription()
  CoreStats stats;  // zeros and empty lists before the first statistics
  std::string statusText;  // the indexer's status line; empty: no "Status: " line
  uint64_t memoryBytes = 0;
  double cpuPercent = 0;
  std::string statsError;  // the last failed statistics call; empty: none
  bool statsRead = true;   // false: no statistics were read, the figures are unknown
  std::string scanFailure;  // why the last full scan is incomplete; empty: it is not
};

// The lists as the window and the report show them: paths as they are,
// recent errors in their text form (JSONValue::description).
std::vector<QString> listTexts(const std::vector<std::string>& items);
std::vector<QString> listTexts(const std::vector<JSONValue>& items);

// Lines joined by "\n", with none after the last; integers plain, without
// grouping; never translated.
QString diagnosticsReport(const DiagnosticsFacts& facts);

}  // namespace ferrow::app
