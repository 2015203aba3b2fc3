/*
 * Checks the memory figure taken from the text of a proc status file, then the live readings of
 * the test process itself. The parser cases are pure strings, so they do not depend on the running
 * kernel; the live test can only set lower bounds and compare two readings.
 */
#include "app/platform/process_usage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ferrow::app {
namespace {

// The fields around the memory figures, as a 6.1 kernel writes them.
std::string status(const std::string& memory_lines) {
  // VmPeak and VmSize stand before the inserted lines, so a parser that took the first Vm figure
  // would fail.
  return "Name:\tferrow\nUmask:\t0022\nState:\tS (sleeping)\nVmPeak:\t  812340 kB\nVmSize:\t  790212 kB\n" +
         memory_lines + "Threads:\t9\nvoluntary_ctxt_switches:\t120\n";
}

TEST(ProcStatusTest, MemoryFigure) {
  struct Case {
    const char* what;
    std::string text;
    uint64_t bytes;
  };
  // RssAnon is preferred, VmRSS stands in when it is absent, and VmSwap is added: (61440 + 1024)
  // kB gives 63963136 bytes. A malformed figure makes the whole result 0, not a partial sum.
  const std::vector<Case> cases = {
      {"anonymous resident plus swapped",
       status("VmRSS:\t  151012 kB\nRssAnon:\t   61440 kB\nRssFile:\t   89000 kB\nVmSwap:\t    1024 kB\n"),
       (61440ull + 1024) * 1024},
      {"no RssAnon: all resident memory",
       status("VmRSS:\t  151012 kB\nVmSwap:\t      12 kB\n"), (151012ull + 12) * 1024},
      {"no VmSwap", status("VmRSS:\t  151012 kB\nRssAnon:\t   61440 kB\n"), 61440ull * 1024},
      {"zero swap", status("RssAnon:\t   61440 kB\nVmSwap:\t       0 kB\n"), 61440ull * 1024},
      {"last line without a line feed", "RssAnon:\t 8 kB", 8 * 1024},
      {"a longer name is another field", status("RssAnonymous:\t 5 kB\nVmRSS:\t 7 kB\n"), 7 * 1024},
      {"no resident figure at all", status("VmSwap:\t 1024 kB\n"), 0},
      {"unreadable resident figure", status("RssAnon:\t lots kB\nVmSwap:\t 1 kB\n"), 0},
      {"unreadable swap figure", status("RssAnon:\t 10 kB\nVmSwap:\t -1 kB\n"), 0},
      {"another unit", status("RssAnon:\t 10 MB\n"), 0},
      {"too large to be bytes", status("RssAnon:\t 18446744073709551615 kB\n"), 0},
      {"garbage", "\x01\x02 RssAnon\nkB:::\n\n", 0},
      {"empty", "", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(memoryFromProcStatus(c.text), c.bytes) << c.what;
}

TEST(ProcessUsageTest, ReadsThisProcess) {
  const LinuxProcessUsage usage;
  // Filling with ones writes to each page, which makes the kernel back all 33554432 bytes.
  const std::vector<char> touched(32 << 20, 1);  // resident and anonymous
  EXPECT_GE(usage.memoryBytes(), touched.size());

  const double cpu = usage.cpuSeconds();
  const double uptime = usage.uptimeSeconds();
  // volatile keeps the compiler from removing the loop, which must use enough processor time for
  // both clocks to advance.
  volatile uint64_t sink = 0;
  for (uint64_t i = 0; i < 50'000'000; ++i) sink = sink + i;
  EXPECT_GT(usage.cpuSeconds(), cpu);
  EXPECT_GT(usage.uptimeSeconds(), uptime);
}

}  // namespace
}  // namespace ferrow::app
