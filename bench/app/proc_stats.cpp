/*
 * Takes figures about a process from the text files under /proc, reading one line of stat, or
 * scanning status for a line by its name. Nothing is kept between calls, so a caller that wants a
 * rate has to sample twice and subtract. A process that is already gone gives 0, an empty optional
 * or an empty map.
 */
#include "proc_stats.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace ferrow::bench {

namespace {

std::string procPath(pid_t pid) { return "/proc/" + std::to_string(pid); }

std::optional<uint64_t> statusField(const std::string& path, const std::string& field) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    // The colon ends the match, so a longer name with the same start is passed over. From "VmRSS:
    // 1234 kB" stoull skips the blanks and stops at the unit, giving 1234.
    if (line.rfind(field + ":", 0) == 0) return std::stoull(line.substr(field.size() + 1));
  }
  return std::nullopt;
}

}  // namespace

uint64_t cpuTicks(pid_t pid) {
  std::ifstream in(procPath(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  // The command name may hold spaces: fields are counted after its ")".
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(line.substr(close + 2));
  std::string field;
  uint64_t ticks = 0;
  // `rest` starts at field 3, so i is the field's number in the whole line.
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i >= 14) ticks += std::stoull(field);  // utime, stime
  }
  return ticks;
}

std::optional<uint64_t> statusKb(pid_t pid, const std::string& field) {
  return statusField(procPath(pid) + "/status", field);
}

std::map<std::string, Switches> threadSwitches(pid_t pid) {
  std::map<std::string, Switches> out;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator(procPath(pid) + "/task", ec)) {
    std::string name;
    std::ifstream comm(task.path() / "comm");
    std::getline(comm, name);
    const std::string status = (task.path() / "status").string();
    // The thread id in the key keeps threads of the same name apart.
    out[name + "/" + task.path().filename().string()] = {
        statusField(status, "voluntary_ctxt_switches").value_or(0),
        statusField(status, "nonvoluntary_ctxt_switches").value_or(0)};
  }
  return out;
}

}  // namespace ferrow::bench
