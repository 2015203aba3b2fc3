#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "db/scan.h"
#include "db/schema.h"
#include "db/storage_fault.h"
#include "engine/engine.h"
#include "platform/file.h"
#include "platform/os_error.h"

namespace ferrow::engine {

namespace {

// The folder part of the path, or none for a bare file name and for "/".
std::optional<std::string> parent_folder(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos || path == "/") return std::nullopt;
  if (slash == 0) return std::string("/");
  return path.substr(0, slash);
}

// The stored configuration, or the defaults when it is missing or unreadable.
exclude::Config stored_config(db::Connection& writer) {
  auto stored = db::meta_get(writer, db::kMetaConfig);
  if (!stored || !*stored) return {};
  auto config = exclude::config_from_text(**stored);
  return config ? std::move(*config) : exclude::Config{};
}

// A folder that others share by its nature: one with the sticky bit (such as
// /tmp), or the root folder, however it is named.
bool shared_folder(const struct stat& folder) {
  if ((folder.st_mode & S_ISVTX) != 0) return true;
  struct stat root;
  return ::stat("/", &root) != 0 || (folder.st_dev == root.st_dev && folder.st_ino == root.st_ino);
}

// Every path that names one of the index's files: the database and the
// companions SQLite writes beside it, and a damaged set kept aside, in its
// folder as given (made absolute) and as it is with links resolved, since a
// walk may reach it either way.
std::vector<std::string> index_file_paths(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path given = std::filesystem::absolute(path, ec).lexically_normal();
  const std::string name = given.filename().string();
  if (ec || name.empty()) return {};
  std::vector<std::string> folders{given.parent_path().string()};
  char resolved[PATH_MAX];
  if (::realpath(folders.front().c_str(), resolved) != nullptr && folders.front() != resolved) {
    folders.emplace_back(resolved);
  }
  std::vector<std::string> files;
  for (const auto& folder : folders) {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) files.push_back(db::join_path(folder, name + suffix));
    const std::string aside = name + std::string(kSetAsideSuffix);
    for (const char* suffix : {"", "-wal", "-shm"}) files.push_back(db::join_path(folder, aside + suffix));
  }
  return files;
}

}  // namespace

Reply error_reply(std::string message) {
  const std::optional<db::StorageFault> fault = db::storage_fault(message);
  Reply reply{{"error", std::move(message)}};
  if (fault) reply["fault"] = db::storage_fault_name(*fault);
  return reply;
}

Reply probe_index(const std::string& path) {
  auto engine = Engine::open(path);
  if (!engine) return error_reply(engine.error());
  return Reply{{"ok", true}};
}

double rounded_ms(std::chrono::nanoseconds elapsed) {
  const int64_t us = (std::max<int64_t>(elapsed.count(), 0) + 500) / 1000;
  return static_cast<double>(us) / 1000.0;
}

void restrict(const std::string& path, unsigned mode) {
  struct stat st;
  if (platform::holds_nul(path) || ::stat(path.c_str(), &st) != 0 || st.st_uid != ::geteuid()) return;
  if (S_ISDIR(st.st_mode) && shared_folder(st)) return;
  (void)::chmod(path.c_str(), static_cast<mode_t>(mode));
}

Result<std::unique_ptr<Engine>> Engine::open(const std::string& path) {
  if (platform::holds_nul(path)) return fail(platform::os_error_text(EINVAL));
  struct stat st;
  const bool database_there = ::stat(path.c_str(), &st) == 0;
  if (database_there && S_ISDIR(st.st_mode)) return fail(platform::os_error_text(EISDIR));
  if (auto parent = parent_folder(path)) {
    const bool created = ::stat(parent->c_str(), &st) != 0;
    std::error_code ec;
    std::filesystem::create_directories(*parent, ec);  // 0777 before the umask
    if (ec) return fail(platform::os_error_text(ec.value()));
    // Only the index's own folder: never one that merely holds a new database.
    if (created || database_there) restrict(*parent, 0700);
  }
  auto writer = db::open(path);
  if (!writer) return fail(writer.error());
  if (auto s = db::migrate(*writer); !s) return fail(s.error());
  for (const char* suffix : {"", "-wal", "-shm"}) restrict(path + suffix, 0600);
  exclude::Config config = stored_config(*writer);
  auto engine = std::make_unique<Engine>(Key(), path, std::move(*writer), std::move(config));
  engine->forget_index_files();
  return engine;
}

Engine::Engine(Key, std::string db_path, db::Connection writer, exclude::Config config)
    : db_path_(std::move(db_path)),
      index_files_(index_file_paths(db_path_)),
      writer_(std::move(writer)),
      config_(std::move(config)),
      rules_(config_, index_files_) {}

// Walks and change batches never store the index's own files, but an index
// that an older build wrote may hold them, by their own paths or by another
// way in (a bind mount of their folder), which only their inodes tell.
void Engine::forget_index_files() {
  std::vector<std::string> failures;
  const auto inodes = index_inodes();
  {
    std::lock_guard lock(writer_mu_);
    for (const auto& file : index_files_) {
      auto folder = db::dir_id(writer_, db::split_path(file).first);
      if (!folder) {
        failures.push_back(file + ": " + folder.error());
      } else if (*folder) {
        auto removed = db::remove_subtree(writer_, file);
        if (!removed) failures.push_back(file + ": " + removed.error());
      }
    }
    for (const auto& inode : inodes) {
      if (auto s = forget_inode(inode); !s) failures.push_back(db_path_ + ": " + s.error());
    }
  }
  note_errors(std::move(failures));
}

Status Engine::forget_inode(const exclude::Rules::Inode& inode) {
  auto stmt = writer_.prepare_cached("DELETE FROM files WHERE dev = ?1 AND ino = ?2 AND is_dir = 0");
  if (!stmt) return fail(stmt.error());
  // Stored as the walker stores them: the bit patterns, signed.
  if (auto b = (*stmt)->bind_int64(1, static_cast<int64_t>(inode.dev)); !b) return b;
  if (auto b = (*stmt)->bind_int64(2, static_cast<int64_t>(inode.ino)); !b) return b;
  auto ran = (*stmt)->run();
  if (!ran) return fail(ran.error());
  return {};
}

Engine::~Engine() = default;

void Engine::set_io(const platform::FileSystem& fs, const platform::Clock& clock) {
  fs_ = &fs;
  clock_ = &clock;
}

void Engine::set_pdf_helper(extract::PdfHelper helper) { pdf_helper_ = std::move(helper); }

}  // namespace ferrow::engine
