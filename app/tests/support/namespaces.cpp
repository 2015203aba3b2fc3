/*
 * Reruns the current test in a child process behind a prefix command, unshare or setpriv, and
 * turns the child's outcome into the parent's. A probe first shows whether the prefix works at
 * all. The child then gets a filter for this one test and an environment variable that both marks
 * it as the child and names a report file. skipInNamespace() writes its reason there; the parent
 * reads a non-empty file as a skip and otherwise expects exit status 0.
 */
#include "app/tests/support/namespaces.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace ferrow::app::testing {

namespace {

constexpr const char* kReportVar = "FERROW_NAMESPACE_CHILD_REPORT";

// Runs argv with `extra_env` added; the exit status, or -1 when it could
// not start or did not exit normally.
int run(std::vector<std::string> argv, const std::string& extra_env = {}) {
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  std::vector<std::string> env_store;
  for (char** e = environ; *e; ++e) env_store.emplace_back(*e);
  if (!extra_env.empty()) env_store.push_back(extra_env);
  // The pointers refer into env_store, so they are taken only once it is complete; adding a string
  // later could move the others.
  std::vector<char*> env;
  for (auto& e : env_store) env.push_back(e.data());
  env.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), env.data()) != 0) return -1;
  int status = 0;
  // A signal may interrupt the wait with EINTR, in which case the child is still to be collected.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string self_path() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

// Runs the current test again as `prefix` followed by this executable, once
// `prefix` followed by `true` has shown that it works here; `what` names the
// prefix in messages.
void rerun(std::vector<std::string> prefix, const std::string& what) {
  std::vector<std::string> probe = prefix;
  probe.push_back("true");
  // GTEST_SKIP returns from this function, so the test itself is not started when the probe fails.
  if (run(probe) != 0) GTEST_SKIP() << "the system refuses " << what;

  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const auto report = std::filesystem::temp_directory_path() /
                      ("ferrow-ns-" + std::to_string(::getpid()) + "-" + info->name());
  // A leftover file of the same name would be taken for a skip reason.
  std::filesystem::remove(report);
  std::vector<std::string> argv = std::move(prefix);
  argv.push_back(self_path());
  argv.push_back(std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name());
  const int status = run(argv, std::string(kReportVar) + "=" + report.string());
  std::string skipped;
  if (std::ifstream in(report); in) {
    std::stringstream text;
    text << in.rdbuf();
    skipped = text.str();
  }
  std::filesystem::remove(report);
  // Checked before the status, because a skipped test also exits with 0 and would pass for a
  // success.
  if (!skipped.empty()) GTEST_SKIP() << skipped;
  EXPECT_EQ(status, 0) << "the test failed inside " << what << "; its output is above";
}

}  // namespace

bool inNamespaceChild() { return std::getenv(kReportVar) != nullptr; }

void expectPassesInNamespaces(const std::vector<std::string>& flags) {
  std::vector<std::string> prefix = {"unshare"};
  prefix.insert(prefix.end(), flags.begin(), flags.end());
  std::string joined;
  for (const auto& f : flags) joined += " " + f;
  rerun(std::move(prefix), "new namespaces (unshare" + joined + ")");
}

void expectPassesUnprivileged() {
  const std::string nobody = "65534";
  rerun({"setpriv", "--reuid=" + nobody, "--regid=" + nobody, "--clear-groups"},
        "to drop privileges (setpriv to the user " + nobody + ")");
}

// Both kinds of rerun set the same variable, so this check and inNamespaceChild() cannot tell them
// apart.
bool inUnprivilegedChild() { return inNamespaceChild(); }

void skipInNamespace(const std::string& reason) {
  // Outside a child the variable is unset and nothing is written. The reason must not be empty, or
  // the parent sees no skip.
  if (const char* report = std::getenv(kReportVar)) std::ofstream(report) << reason;
}

}  // namespace ferrow::app::testing
