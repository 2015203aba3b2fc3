/*
 * Builds the argument lists of the compared tools, runs them as child processes and measures wall
 * time and peak memory. The command builders just return lists; time_peer passes one to
 * run_process again and again and gathers the figures in one PeerResult. A CpuPin held by the
 * calling thread reaches these children too, because CPU affinity is inherited at process start.
 * The recoll commands read the folder that write_recoll_config fills, so that call comes before
 * them.
 */
#include "peers.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

extern char** environ;

namespace ferrow::bench {
namespace {

std::vector<std::string> environment(bool system_path) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    // The inherited PATH is dropped rather than added to, because with two entries of the same
    // name a lookup usually takes the first.
    if (system_path && std::strncmp(*e, "PATH=", 5) == 0) continue;
    env.emplace_back(*e);
  }
  if (system_path) env.emplace_back("PATH=/usr/bin:/bin");
  return env;
}

// The result borrows the strings' buffers: the vector passed in must outlive it and stay
// unchanged. The closing null is how the spawn call finds the end of the list.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// posix_spawn's file actions, released with the object.
class FileActions {
 public:
  FileActions() { posix_spawn_file_actions_init(&actions_); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

}  // namespace

Result<RunResult> run_process(const std::vector<std::string>& argv, const RunOptions& options) {
  // A mutable copy, since posix_spawnp takes char* const[] while argv is const. argv needs at
  // least the program name, as args[0] is read below.
  std::vector<std::string> args = argv;
  std::vector<std::string> env = environment(options.system_path);
  auto arg_ptrs = pointers(args);
  auto env_ptrs = pointers(env);
  FileActions actions;
  posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // Truncation makes a log hold the latest run only when a command is repeated with the same
  // options.
  posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, options.stdout_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, options.stderr_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The clock starts before the spawn, so the time includes starting the process as well as its
  // work.
  const double start = now_ms();
  pid_t pid = 0;
  // posix_spawnp returns the error number instead of setting errno, hence strerror(err) here and
  // strerror(errno) after wait4.
  if (int err = posix_spawnp(&pid, args[0].c_str(), actions.get(), nullptr, arg_ptrs.data(), env_ptrs.data()); err != 0) {
    return fail(args[0] + ": " + std::strerror(err));
  }
  int status = 0;
  struct rusage usage {};
  // wait4 reaps the child and yields its own resource usage, where getrusage would mix in earlier
  // children. A signal may interrupt the wait, which is then taken up again.
  while (::wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) return fail(args[0] + ": wait: " + std::strerror(errno));
  }
  RunResult r;
  r.ms = now_ms() - start;
  // Linux reports ru_maxrss in KiB: 2048 becomes 2097152 bytes.
  r.max_rss_bytes = static_cast<int64_t>(usage.ru_maxrss) * 1024;
  // A child killed by signal 9 gives 137, as a shell would report it.
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

CpuPin::CpuPin(int cpu) {
  // The old mask is saved before anything changes; if that fails, pinned_ stays false and the
  // destructor restores nothing.
  if (cpu < 0 || sched_getaffinity(0, sizeof saved_, &saved_) != 0) return;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  pinned_ = sched_setaffinity(0, sizeof one, &one) == 0;
}

CpuPin::~CpuPin() {
  // Pid 0 means the calling thread, so the object must be destroyed on the thread that created it.
  if (pinned_) sched_setaffinity(0, sizeof saved_, &saved_);
}

Result<PeerResult> time_peer(const std::string& name, const std::vector<std::string>& argv, int runs,
                             const RunOptions& options) {
  PeerResult p;
  p.name = name;
  for (int i = 0; i < runs; ++i) {
    auto r = run_process(argv, options);
    if (!r) return fail(r.error());
    // grep-like tools answer 1 for "nothing found", which is an answer.
    if (r->exit_code != 0 && r->exit_code != 1) {
      // Stopping at once keeps the failing run's stderr log from being truncated by a next run.
      return fail(argv[0] + " exited with " + std::to_string(r->exit_code) +
                  (options.stderr_path != "/dev/null" ? " (see " + options.stderr_path + ")" : ""));
    }
    p.latencies.ms.push_back(r->ms);
    p.peak_rss_bytes = std::max(p.peak_rss_bytes, r->max_rss_bytes);
  }
  return p;
}

std::vector<std::string> find_floor_command(const std::string& tree) {
  // The fields the walker records per entry: path, size, modification time,
  // inode, device and type.
  return {"find", tree, "-printf", "%p\t%s\t%T@\t%i\t%D\t%y\n"};
}

std::vector<std::string> updatedb_command(const std::string& tree, const std::string& db) {
  // The machine's pruning rules (which leave out /tmp and .git, among others)
  // are switched off: both sides index the whole tree.
  return {"updatedb", "--output", db, "--database-root", tree, "--require-visibility", "no",
          "--prunepaths", "", "--prunenames", "", "--prunefs", "", "--prune-bind-mounts", "no"};
}

std::vector<std::string> plocate_command(const std::string& db, const std::string& query) {
  // The "--" ends the options, so a query such as "-x" is searched for instead of parsed as a
  // flag.
  return {"plocate", "--database", db, "--ignore-case", "--limit", "200", "--", query};
}

std::vector<std::string> recollindex_command(const std::string& config_dir) {
  // With -z the index is reset first, so repeated runs each time a full indexing, not an update.
  return {"recollindex", "-c", config_dir, "-z"};
}

std::vector<std::string> recollq_command(const std::string& config_dir, const std::string& query) {
  // -A: each hit with its abstract, built from snippets around the matches.
  return {"recollq", "-c", config_dir, "-n", "100", "-A", query};
}

std::vector<std::string> rg_command(const std::string& docs, const std::string& text) {
  return {"rg", "--ignore-case", "--files-with-matches", "--fixed-strings", "--", text, docs};
}

Status write_recoll_config(const std::string& config_dir, const std::string& docs) {
  std::error_code ec;
  // Clears what an earlier run left in this folder before the new settings are written.
  std::filesystem::remove_all(config_dir, ec);
  std::filesystem::create_directories(config_dir, ec);
  if (ec) return fail(config_dir + ": " + ec.message());
  std::ofstream out(config_dir + "/recoll.conf");
  // The previews inside the document packages are pictures; neither side
  // reads pictures, so recoll does not start its picture filter for them.
  out << "topdirs = \"" << docs << "\"\n"
      << "loglevel = 1\n"
      << "noaspell = 1\n"
      << "excludedmimetypes = image/jpeg\n";
  // A failed open also shows here, because writes to a failed stream do nothing and leave it
  // failed.
  if (!out) return fail(config_dir + "/recoll.conf: cannot write");
  return {};
}

}  // namespace ferrow::bench
