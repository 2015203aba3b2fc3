// bench_system: the whole-system benchmark. Drives the core only through its
// exported C interface over a name tree and a document corpus, and runs the
// tools a user would otherwise pick on the same corpora in the same
// invocation. Prints one JSON object per measure, then a table.
//
//   bench_system --work DIR [--tree DIR] [--docs DIR --docs-summary FILE]
//                [--runs N] [--index-runs N] [--query-runs N] [--peer-query-runs N]
//                [--change-batches N] [--content-cpu N] [--no-peers] [--table FILE]
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "content.h"
#include "names.h"
#include "report.h"

namespace {

using ferrow::bench::BenchOptions;

std::string cpu_model() {
  std::ifstream in("/proc/cpuinfo");
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("model name")) return line.substr(line.find(':') + 2);
  }
  return "unknown CPU";
}

std::string machine_line() {
  struct utsname u {};
  ::uname(&u);
  double load[3] = {0, 0, 0};
  ::getloadavg(load, 3);
  const long pages = ::sysconf(_SC_PHYS_PAGES), page_bytes = ::sysconf(_SC_PAGE_SIZE);
  char date[32];
  const std::time_t now = std::time(nullptr);
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
  char out[512];
  std::snprintf(out, sizeof out, "%s; %s, %ld CPUs, %.0f GiB; Linux %s; load average %.1f at the start", date,
                cpu_model().c_str(), ::sysconf(_SC_NPROCESSORS_ONLN),
                static_cast<double>(pages) * static_cast<double>(page_bytes) / (1u << 30), u.release, load[0]);
  return out;
}

bool parse(int argc, char** argv, BenchOptions& o, std::string& table_path) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    const bool v = i + 1 < argc;
    auto number = [&] { return std::atoi(argv[++i]); };
    if (a == "--work" && v) o.work = argv[++i];
    else if (a == "--tree" && v) o.tree = argv[++i];
    else if (a == "--docs" && v) o.docs = argv[++i];
    else if (a == "--docs-summary" && v) o.docs_summary = argv[++i];
    else if (a == "--runs" && v) o.runs = std::max(1, number());
    else if (a == "--index-runs" && v) o.index_runs = std::max(1, number());
    else if (a == "--query-runs" && v) o.query_runs = std::max(1, number());
    else if (a == "--peer-query-runs" && v) o.peer_query_runs = std::max(1, number());
    else if (a == "--change-batches" && v) o.change_batches = std::max(0, number());
    else if (a == "--content-cpu" && v) o.content_cpu = number();
    else if (a == "--table" && v) table_path = argv[++i];
    else if (a == "--no-peers") o.peers = false;
    else return false;
  }
  return !o.work.empty() && (!o.docs.empty() == !o.docs_summary.empty());
}

}  // namespace

int main(int argc, char** argv) {
  BenchOptions o;
  std::string table_path;
  if (!parse(argc, argv, o, table_path)) {
    std::fprintf(stderr,
                 "usage: %s --work DIR [--tree DIR] [--docs DIR --docs-summary FILE] [--runs N] [--index-runs N]\n"
                 "       [--query-runs N] [--peer-query-runs N] [--change-batches N] [--content-cpu N]\n"
                 "       [--no-peers] [--table FILE]\n",
                 argv[0]);
    return 2;
  }
  std::error_code ec;
  std::filesystem::create_directories(o.work, ec);
  const std::string machine = machine_line();
  std::printf("# %s\n", machine.c_str());
  std::FILE* jsonl = std::fopen((o.work + "/measures.jsonl").c_str(), "w");
  ferrow::bench::Report report(jsonl);
  if (!o.tree.empty()) ferrow::bench::run_names(o, report);
  if (!o.docs.empty()) ferrow::bench::run_content(o, report);
  if (jsonl != nullptr) std::fclose(jsonl);
  std::printf("\nMeasured %s\n\n", machine.c_str());
  report.print_table(stdout);
  if (!table_path.empty()) {
    if (std::FILE* t = std::fopen(table_path.c_str(), "w")) {
      std::fprintf(t, "Measured %s\n\n", machine.c_str());
      report.print_table(t);
      std::fclose(t);
    }
  }
  return 0;
}
