// Tests that need a kernel setting or a mount of their own run again in a
// child process inside new Linux namespaces (`unshare --user --map-root-user`
// and friends), where they may lower a limit or mount a file system without
// touching the host. Where the system refuses namespaces the test skips with
// the reason.
//
//   TEST(Suite, Name) {
//     if (!testing::inNamespaceChild()) {
//       return testing::expectPassesInNamespaces({"--user", "--map-root-user"});
//     }
//     ... the body, inside the namespaces; testing::skipInNamespace(why) skips
//   }
//
// Tests of what an ordinary user meets (a folder it may not read: the tests
// run as root, which reads everything) run again the same way as the user
// nobody, with expectPassesUnprivileged() and inUnprivilegedChild().
#pragma once

#include <string>
#include <vector>

namespace ferrow::app::testing {

// True in the child that rerunNamespaced started.
bool inNamespaceChild();

// Runs the current test again in a child under `unshare` with `flags` and
// records its outcome in the current test: a failure, a skip with the
// child's reason, or a skip when the system refuses the namespaces.
void expectPassesInNamespaces(const std::vector<std::string>& flags);

// Runs the current test again in a child as the user nobody, without
// capabilities (setpriv), and records its outcome as above. Skips when
// privileges cannot be dropped (the tests do not run as root).
void expectPassesUnprivileged();

// True in the child that expectPassesUnprivileged started.
bool inUnprivilegedChild();

// In the child: marks the test skipped for the parent too, with `reason`.
// Follow it with GTEST_SKIP().
void skipInNamespace(const std::string& reason);

}  // namespace ferrow::app::testing
