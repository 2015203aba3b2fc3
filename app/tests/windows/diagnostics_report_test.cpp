/*
 * Compares the plain-text diagnostics report, built from a DiagnosticsFacts value, with expected
 * text written out in the tests. Counts are written without grouping and the CPU figure with a
 * point under both locales tried, while byte sizes take the locale's decimal sign. Tests that
 * check figures therefore hold a LocaleGuard until they end.
 */
#include "app/windows/diagnostics_report.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "app/tests/windows/locale_guard.h"
#include "app/tests/windows/qt_printing.h"

namespace ferrow::app {
namespace {

using testing::LocaleGuard;

// The statistics keep their defaults, which the report writes as zeros and "none". The system text
// is fixed, so the expected report is the same on every machine.
DiagnosticsFacts facts() {
  DiagnosticsFacts f;
  f.version = QStringLiteral("2.1");
  f.build = QStringLiteral("57");
  f.system = QStringLiteral("6.1.0-18-amd64 (Debian GNU/Linux 12 (bookworm))");
  return f;
}

// The counts all differ, so two figures swapped in the report would change its text.
DiagnosticsFacts busyFacts() {
  DiagnosticsFacts f = facts();
  CoreStats& s = f.stats;
  s.files = 12345;
  s.dirs = 678;
  s.apps = 90;
  // Written as 1.23 MB: database sizes count 1,000,000 bytes to the MB.
  s.dbBytes = 1'234'567;
  s.scanInProgress = true;
  s.contentIndexed = 4000;
  s.contentPending = 1500;
  s.cloudOnly = 7;
  s.tooLarge = 8;
  s.errors = 9;
  s.roots = {"/home/ana", "/media/ana/Backup 2024"};
  s.exclusions = {"/home/ana/.cache"};
  // Entries are JSON values, not just strings; the number 3.0 has to come out as "3".
  s.recentErrors = {JSONValue(std::string("/home/ana/x.pdf: permission denied")), JSONValue(3.0)};
  f.statusText = "Scanning files…";
  // 52,428,800 bytes, written as 50.00 MB: memory counts 1,048,576 bytes to the MB.
  f.memoryBytes = 50ull << 20;
  // Rounded to one decimal this is 12.5; cutting it off would give 12.4.
  f.cpuPercent = 12.46;
  return f;
}

// With no status text the "Status:" line is absent altogether, whereas an empty list keeps its
// heading and says "none".
TEST(DiagnosticsReportTest, BeforeAnyStatistics) {
  LocaleGuard locale(testing::americanEnglish());
  EXPECT_EQ(diagnosticsReport(facts()),
            QStringLiteral("Ferrow 2.1 (57)\n"
                           "Linux 6.1.0-18-amd64 (Debian GNU/Linux 12 (bookworm))\n"
                           "\n"
                           "Files 0, folders 0, applications 0, database 0 bytes\n"
                           "Scan in progress: false\n"
                           "Contents: indexed 0, pending 0, cloud-only skipped 0, too large 0, errors 0\n"
                           "Memory 0 bytes, CPU 0.0%\n"
                           "\n"
                           "Indexed locations:\n"
                           "  none\n"
                           "Excluded locations:\n"
                           "  none\n"
                           "Recent errors:\n"
                           "  none"));
}

// Figures that could not be read are left out rather than written as 0;
// figures read earlier stay, beside the failure. An incomplete scan says why.
TEST(DiagnosticsReportTest, AFailedStatisticsCallAndAnIncompleteScan) {
  LocaleGuard locale(testing::americanEnglish());
  DiagnosticsFacts never = facts();
  never.statsError = "database disk image is malformed";
  // This flag, not the error text, drops the figures: `earlier` below leaves it at its default and
  // keeps them beside its error.
  never.statsRead = false;
  never.scanFailure = "database or disk is full";
  const QString report = diagnosticsReport(never);
  // The two leading newlines pin the failure to the first line after the heading block, and the
  // run of three lines leaves no room for figures between them.
  EXPECT_TRUE(report.contains(QStringLiteral("\n\nStatistics failed: database disk image is malformed\n"
                                             "Last full scan incomplete: database or disk is full\n"
                                             "Memory 0 bytes")))
      << report.toStdString();
  EXPECT_FALSE(report.contains(QStringLiteral("Files ")));
  EXPECT_FALSE(report.contains(QStringLiteral("Contents: ")));
  DiagnosticsFacts earlier = busyFacts();
  earlier.statsError = "database is locked";
  EXPECT_TRUE(diagnosticsReport(earlier).contains(
      QStringLiteral("\nStatistics failed: database is locked\nFiles 12345, folders 678,")));
}

TEST(DiagnosticsReportTest, FullStatisticsWithPlainIntegers) {
  LocaleGuard locale(testing::americanEnglish());
  EXPECT_EQ(diagnosticsReport(busyFacts()),
            QStringLiteral("Ferrow 2.1 (57)\n"
                           "Linux 6.1.0-18-amd64 (Debian GNU/Linux 12 (bookworm))\n"
                           "\n"
                           "Files 12345, folders 678, applications 90, database 1.23 MB\n"
                           "Scan in progress: true\n"
                           "Contents: indexed 4000, pending 1500, cloud-only skipped 7, too large 8, errors 9\n"
                           "Status: Scanning files…\n"
                           "Memory 50.00 MB, CPU 12.5%\n"
                           "\n"
                           "Indexed locations:\n"
                           "  /home/ana\n"
                           "  /media/ana/Backup 2024\n"
                           "Excluded locations:\n"
                           "  /home/ana/.cache\n"
                           "Recent errors:\n"
                           "  /home/ana/x.pdf: permission denied\n"
                           "  3"));
  EXPECT_EQ(groupedCount(12345), QStringLiteral("12,345")) << "the window groups what the report does not";
}

// An empty version or build becomes "?" on its own, without affecting the other. Only the report's
// first line is compared.
TEST(DiagnosticsReportTest, MissingVersionOrBuild) {
  struct Case {
    const char* version;
    const char* build;
    const char* line;
  };
  const Case cases[] = {{"", "57", "Ferrow ? (57)"}, {"2.1", "", "Ferrow 2.1 (?)"}, {"", "", "Ferrow ? (?)"}};
  for (const auto& c : cases) {
    DiagnosticsFacts f = facts();
    f.version = QString::fromUtf8(c.version);
    f.build = QString::fromUtf8(c.build);
    EXPECT_EQ(diagnosticsReport(f).section(u'\n', 0, 0), QString::fromUtf8(c.line));
  }
}

TEST(DiagnosticsReportTest, DecimalPointUnderAGermanLocale) {
  // Two locales are set: Qt's, which the sizes and grouped counts follow, and the C library's,
  // which printf follows.
  LocaleGuard locale(testing::german(), "de_DE.UTF-8");
  ASSERT_TRUE(locale.cLocaleSet()) << "the test locale was not built into " FERROW_TEST_LOCPATH;
  char printed[16];
  std::snprintf(printed, sizeof printed, "%.1f", 12.5);
  // Without this check the CPU figure below could show a point merely because the C locale had not
  // changed.
  ASSERT_STREQ(printed, "12,5") << "the C library should now write a decimal comma";

  const QString report = diagnosticsReport(busyFacts());
  // Both signs meet in one line: the size follows the German locale, the percentage does not.
  EXPECT_TRUE(report.contains(QStringLiteral("\nMemory 50,00 MB, CPU 12.5%\n"))) << report.toStdString();
  EXPECT_TRUE(report.contains(QStringLiteral("\nFiles 12345, folders 678, applications 90, database 1,23 MB\n")))
      << report.toStdString();
  EXPECT_EQ(cpuPercentText(12.5), QStringLiteral("12.5%"));
  // German groups thousands with a point, so this is twelve thousand, not a fraction.
  EXPECT_EQ(groupedCount(12345), QStringLiteral("12.345"));
}

}  // namespace
}  // namespace ferrow::app
