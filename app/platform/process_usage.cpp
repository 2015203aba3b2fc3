/*
 * Gathers CPU time, monotonic time and memory of the running process, keeping nothing between
 * calls. memoryBytes() passes the status text to memoryFromProcStatus(), which finds its lines
 * with field() and reads their numbers with kibValue(). A figure of 0 can therefore stand for a
 * failed read.
 */
#include "app/platform/process_usage.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <time.h>

#include <charconv>
#include <limits>
#include <optional>
#include <string>

#include "platform/file.h"

namespace ferrow::app {
namespace {

// "   123 kB" (the part after the field's colon) as 123.
std::optional<uint64_t> kibValue(std::string_view value) {
  const size_t start = value.find_first_not_of(" \t");
  if (start == std::string_view::npos) return std::nullopt;
  value.remove_prefix(start);
  uint64_t kib = 0;
  const auto [rest, ec] = std::from_chars(value.data(), value.data() + value.size(), kib);
  // What follows the digits must be exactly " kB", so "123 MB" gives none, as does a number too
  // large for 64 bits.
  if (ec != std::errc() || std::string_view(rest, value.data() + value.size()) != " kB") return std::nullopt;
  return kib;
}

// Keeps a missing field apart from an unreadable one, since memoryFromProcStatus() accepts the
// first for VmSwap but not the second.
struct Field {
  bool present = false;
  std::optional<uint64_t> kib;  // none when present but unreadable
};

Field field(std::string_view status, std::string_view name) {
  for (size_t pos = 0; pos < status.size();) {
    size_t end = status.find('\n', pos);
    if (end == std::string_view::npos) end = status.size();
    const std::string_view line = status.substr(pos, end - pos);
    // The colon must follow the name directly, so a longer field name with the same beginning does
    // not match.
    if (line.size() > name.size() && line.starts_with(name) && line[name.size()] == ':') {
      return {true, kibValue(line.substr(name.size() + 1))};
    }
    pos = end + 1;
  }
  return {};
}

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

}  // namespace

uint64_t memoryFromProcStatus(std::string_view status) {
  Field resident = field(status, "RssAnon");
  // Only an absent RssAnon falls back to VmRSS; one that is present but unreadable leads to 0
  // below.
  if (!resident.present) resident = field(status, "VmRSS");
  const Field swap = field(status, "VmSwap");
  if (!resident.kib || (swap.present && !swap.kib)) return 0;
  const uint64_t kib = *resident.kib + swap.kib.value_or(0);
  // An unsigned sum that wrapped is smaller than its operands, and the second test keeps the
  // multiplication in range. With 2048 kB resident and 512 kB swapped, 2560 passes both and gives
  // 2621440 bytes.
  if (kib < *resident.kib || kib > std::numeric_limits<uint64_t>::max() / 1024) return 0;
  return kib * 1024;
}

double LinuxProcessUsage::cpuSeconds() const {
  rusage usage{};
  if (::getrusage(RUSAGE_SELF, &usage) != 0) return 0;
  return seconds(usage.ru_stime) + seconds(usage.ru_utime);
}

double LinuxProcessUsage::uptimeSeconds() const {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

uint64_t LinuxProcessUsage::memoryBytes() const {
  const platform::UniqueFd fd(::open("/proc/self/status", O_RDONLY | O_CLOEXEC));
  if (!fd) return 0;
  const auto text = platform::read_at_most(fd.get(), 1 << 16, 4096);
  return text ? memoryFromProcStatus(*text) : 0;
}

}  // namespace ferrow::app
