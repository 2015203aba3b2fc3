/*
 * Runs small planted shell scripts through SystemProcessRunner to check what it reports: the
 * output of the one channel asked for, the exit code, a failure to start, a crash, and the locale
 * the child sees. Each run() hands back the finished result, so the checks read it straight away.
 */
#include "app/platform/process_runner.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/tests/settings/fake_tools.h"

namespace ferrow::app {
namespace {

TEST(SystemProcessRunnerTest, ReadsOneChannelAndNeverStallsOnTheOther) {
  testing::FakeTools tools;
  // Reads standard input to its end, then floods the channel not read: a
  // pipe there would fill and hang the child.
  tools.writeScript("talk", "#!/bin/sh\ncat\necho out\nhead -c 1048576 /dev/zero >&2\necho err >&2\nexit 4\n");
  SystemProcessRunner runner;
  // The script writes 1 MiB to standard error, far more than a Linux pipe holds by default (64
  // KiB), and `cat` returns once standard input is at its end. Exit code 4 must come through
  // beside the output.
  const auto out = runner.run({.program = tools.path("talk"), .capture = ProcessRequest::Capture::kStdout});
  EXPECT_TRUE(out.started);
  EXPECT_EQ(out.exitCode, 4);
  EXPECT_EQ(out.output, "out\n");

  tools.writeScript("talk", "#!/bin/sh\ncat\nhead -c 1048576 /dev/zero\necho err >&2\n");
  const auto err = runner.run({.program = tools.path("talk"), .capture = ProcessRequest::Capture::kStderr});
  EXPECT_TRUE(err.succeeded());
  EXPECT_EQ(err.output, "err\n");
}

TEST(SystemProcessRunnerTest, ReportsWhatCouldNotStartOrCrashed) {
  testing::FakeTools tools;
  tools.writeScript("crash", "#!/bin/sh\nkill -SEGV $$\n");
  tools.writeScript("plain", "not a program");
  // Present but without execute permission, it has to be reported like a missing program: not
  // started.
  QFile::setPermissions(tools.path("plain"), QFile::ReadOwner | QFile::WriteOwner);
  SystemProcessRunner runner;

  EXPECT_FALSE(runner.run({.program = tools.path("missing")}).started);
  EXPECT_FALSE(runner.run({.program = tools.path("plain")}).started);
  const auto crashed = runner.run({.program = tools.path("crash")});
  EXPECT_TRUE(crashed.started);
  EXPECT_TRUE(crashed.crashed);
  EXPECT_FALSE(crashed.succeeded());
}

TEST(SystemProcessRunnerTest, TheCLocaleOnlyWhenAsked) {
  testing::FakeTools tools;
  // `${LANGUAGE-unset}` prints "unset" when the variable is absent, not when it is empty, which
  // shows that LANGUAGE is removed.
  tools.writeScript("env", "#!/bin/sh\necho \"${LC_ALL-unset} ${LANGUAGE-unset}\"\n");
  ::setenv("LC_ALL", "de_DE.UTF-8", 1);
  ::setenv("LANGUAGE", "de", 1);
  SystemProcessRunner runner;
  const auto parsed = runner.run(
      {.program = tools.path("env"), .capture = ProcessRequest::Capture::kStdout, .cLocale = true});
  // Same runner without the flag: the user's locale passes through, so the choice belongs to the
  // request.
  const auto shown = runner.run({.program = tools.path("env"), .capture = ProcessRequest::Capture::kStdout});
  ::unsetenv("LC_ALL");
  ::unsetenv("LANGUAGE");
  EXPECT_EQ(parsed.output, "C unset\n");
  EXPECT_EQ(shown.output, "de_DE.UTF-8 de\n");
}

}  // namespace
}  // namespace ferrow::app
