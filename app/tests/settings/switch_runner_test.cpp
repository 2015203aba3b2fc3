/*
 * Checks the one answer that SwitchRunner gives for a list of commands: nothing when they succeed,
 * otherwise a text saying what failed. Most cases feed it canned results from a fake process
 * runner and look at the requests that it recorded. The last one starts real scripts through
 * /bin/sh, so that a shell judges the quoting. Commands marked privileged travel together in one
 * shell line under pkexec, while the others are started one by one.
 */
#include "app/settings/switch_runner.h"

#include <gtest/gtest.h>

#include "app/platform/process_runner.h"
#include "app/tests/settings/fake_tools.h"
#include "app/tests/support/fake_process_runner.h"

namespace ferrow::app {
namespace {

using testing::FakeProcessRunner;

struct AnswerCase {
  const char* name;
  ProcessResult result;
  // Empty when the run must count as a success, otherwise the exact text expected.
  std::optional<QString> answer;
};

std::optional<QString> answerFor(bool privileged, const ProcessResult& result) {
  FakeProcessRunner runner;
  runner.answer([&](const ProcessRequest&) { return result; });
  return SwitchRunner(runner).run({{"/usr/bin/tool", {"x"}, privileged}});
}

TEST(SwitchRunnerTest, AnswersForCommandsRunAsTheUser) {
  // The exit status decides, so noise on stderr with status 0 is no failure. Output becomes the
  // answer after trimming; blank or undecodable output gives the general text. A crash fails
  // although its exitCode is 0.
  const AnswerCase cases[] = {
      {"exit 0", FakeProcessRunner::exited(0, "noise on stderr"), std::nullopt},
      {"cannot start", FakeProcessRunner::notStarted(), "The command failed."},
      {"message", FakeProcessRunner::exited(1, "  some error \n"), "some error"},
      {"silent", FakeProcessRunner::exited(1), "The command failed."},
      {"blank", FakeProcessRunner::exited(3, " \n\t"), "The command failed."},
      {"invalid UTF-8", FakeProcessRunner::exited(1, "bad \xff byte"), "The command failed."},
      {"crashed", {.started = true, .crashed = true, .exitCode = 0, .output = "Segmentation fault"},
       "Segmentation fault"},
  };
  for (const auto& c : cases) EXPECT_EQ(answerFor(false, c.result), c.answer) << c.name;
}

TEST(SwitchRunnerTest, AnswersForPrivilegedCommands) {
  // Under pkexec, status 126 means the dialog was dismissed and 127 that authorisation failed. The
  // first replaces the output "dismissed" with "Cancelled.", the second passes the trimmed message
  // on.
  const AnswerCase cases[] = {
      {"exit 0", FakeProcessRunner::exited(0), std::nullopt},
      {"no pkexec", FakeProcessRunner::notStarted(), "Could not create the authorisation request."},
      {"dialog dismissed", FakeProcessRunner::exited(126, "dismissed"), "Cancelled."},
      {"not authorised", FakeProcessRunner::exited(127, "Error executing command as another user: Not authorized\n"),
       "Error executing command as another user: Not authorized"},
      {"silent failure", FakeProcessRunner::exited(1), "The command failed."},
  };
  for (const auto& c : cases) EXPECT_EQ(answerFor(true, c.result), c.answer) << c.name;
}

TEST(SwitchRunnerTest, TheFirstFailureIsTheAnswerAndTheRestStillRun) {
  FakeProcessRunner runner;
  // Commands 2 and 3 fail with different texts, so the answer shows which failure was kept.
  runner.answer([](const ProcessRequest& r) {
    const QString which = r.arguments.value(0);
    return which == "1" ? FakeProcessRunner::exited(0) : FakeProcessRunner::exited(1, "failed " + which.toUtf8());
  });
  const auto answer = SwitchRunner(runner).run({{"/t", {"1"}}, {"/t", {"2"}}, {"/t", {"3"}}});
  EXPECT_EQ(answer, "failed 2");
  EXPECT_EQ(runner.commandLines(), (std::vector<QString>{"/t 1", "/t 2", "/t 3"}));
}

TEST(SwitchRunnerTest, PrivilegedCommandsShareOneAuthorisation) {
  FakeProcessRunner runner;
  SwitchRunner switches(runner, {.pkexec = "/p/pkexec", .shell = "/p/sh"});
  EXPECT_EQ(switches.run({{"/u", {"first"}},
                          {"/usr/bin/tool", {"-i", "on", "/Volumes/Bob's Disk"}, true},
                          {"/usr/bin/tool", {"x; rm -rf ~"}, true}}),
            std::nullopt);
  const auto runs = runner.requests();
  // Three commands make two requests: /u on its own, then both privileged ones together.
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[1].program, "/p/pkexec");
  // Each word is put in single quotes, and a quote inside a word closes them, adds \' and opens
  // them again. rc remembers a failure while the semicolons let the next command run.
  EXPECT_EQ(runs[1].arguments,
            (QStringList{"/p/sh", "-c",
                         "rc=0; '/usr/bin/tool' '-i' 'on' '/Volumes/Bob'\\''s Disk' || rc=1; "
                         "'/usr/bin/tool' 'x; rm -rf ~' || rc=1; exit $rc"}));
}

// The line as the shell reads it, with a stand-in for pkexec that runs its
// arguments as they are: every word arrives whole, and a failure in the
// middle fails the line without stopping the commands after it.
TEST(SwitchRunnerTest, TheShellLineKeepsEveryWordAndEveryStatus) {
  testing::FakeTools tools;
  tools.writeScript("pkexec", "#!/bin/sh\nexec \"$@\"\n");
  tools.writeScript("logargs", "#!/bin/sh\nfor a; do printf '<%s>' \"$a\" >> \"$(dirname \"$0\")/args\"; done\n"
                               "echo >> \"$(dirname \"$0\")/args\"\n");
  tools.writeScript("fail", "#!/bin/sh\necho 'it failed' >&2\nexit 3\n");
  SystemProcessRunner runner;
  SwitchRunner switches(runner, {.pkexec = tools.path("pkexec"), .shell = "/bin/sh"});

  // Holds characters that a shell would expand or split on. The empty argument beside it would
  // vanish if it were not quoted.
  const QString odd = "it's $HOME `id` \"q\" \\ ; & |";
  EXPECT_EQ(switches.run({{tools.path("logargs"), {odd, ""}, true},
                          {tools.path("fail"), {}, true},
                          {tools.path("logargs"), {"after"}, true}}),
            "it failed");
  QFile args(tools.path("args"));
  ASSERT_TRUE(args.open(QIODevice::ReadOnly));
  // logargs writes one line per call and wraps each word in <>, so <> is the empty argument and
  // the second line proves that the command after the failure ran.
  EXPECT_EQ(QString::fromUtf8(args.readAll()), "<" + odd + "><>\n<after>\n");
}

}  // namespace
}  // namespace ferrow::app
