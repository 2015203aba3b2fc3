/*
 * Gives a test a uniquely named folder and a temporary change to the environment, both undone by
 * destructors. Paths inside the folder are built by join. Several ScopedEnv objects for one
 * variable must end in reverse order of creation to bring back the first value.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace ferrow::testing {

TempDir::TempDir() {
  // mkdtemp replaces the six X's in place, so it needs a buffer it can write to.
  std::string tmpl = (std::filesystem::temp_directory_path() / "ferrow-test-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  // With an error code these calls report failures without throwing from the destructor.
  std::error_code ec;
  // Tests may leave folders without permissions behind; restore before removing.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::join(std::string_view rel) const { return path_ + "/" + std::string(rel); }

std::string TempDir::write(std::string_view rel, std::string_view bytes) const {
  std::string p = join(rel);
  std::filesystem::create_directories(std::filesystem::path(p).parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + p);
  return p;
}

std::string TempDir::mkdir(std::string_view rel) const {
  std::string p = join(rel);
  std::filesystem::create_directories(p);
  return p;
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  const char* old = std::getenv(name);
  had_old_ = old != nullptr;
  // Copied before the variable changes, since that may invalidate the pointer. had_old_ tells an
  // empty value from an unset one.
  if (had_old_) old_ = old;
  if (value) {
    ::setenv(name, value, 1);
  } else {
    ::unsetenv(name);
  }
}

ScopedEnv::~ScopedEnv() {
  if (had_old_) {
    ::setenv(name_.c_str(), old_.c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

}  // namespace ferrow::testing
