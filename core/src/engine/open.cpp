#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "db/schema.h"
#include "engine/engine.h"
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

}  // namespace

Reply error_reply(std::string message) { return Reply{{"error", std::move(message)}}; }

double rounded_ms(std::chrono::nanoseconds elapsed) {
  const int64_t us = (std::max<int64_t>(elapsed.count(), 0) + 500) / 1000;
  return static_cast<double>(us) / 1000.0;
}

void restrict(const std::string& path, unsigned mode) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return;
  (void)::chmod(path.c_str(), static_cast<mode_t>(mode));
}

Result<std::unique_ptr<Engine>> Engine::open(const std::string& path) {
  if (auto parent = parent_folder(path)) {
    std::error_code ec;
    std::filesystem::create_directories(*parent, ec);  // 0777 before the umask
    if (ec) return fail(platform::os_error_text(ec.value()));
    restrict(*parent, 0700);
  }
  auto writer = db::open(path);
  if (!writer) return fail(writer.error());
  if (auto s = db::migrate(*writer); !s) return fail(s.error());
  for (const char* suffix : {"", "-wal", "-shm"}) restrict(path + suffix, 0600);
  exclude::Config config = stored_config(*writer);
  return std::make_unique<Engine>(Key(), path, std::move(*writer), std::move(config));
}

Engine::Engine(Key, std::string db_path, db::Connection writer, exclude::Config config)
    : db_path_(std::move(db_path)), writer_(std::move(writer)), config_(std::move(config)), rules_(config_) {}

Engine::~Engine() = default;

void Engine::set_io(const platform::FileSystem& fs, const platform::Clock& clock) {
  fs_ = &fs;
  clock_ = &clock;
}

}  // namespace ferrow::engine
