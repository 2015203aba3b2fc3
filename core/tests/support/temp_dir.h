// A fresh folder per test, removed with everything in it at the end.
#pragma once

#include <string>
#include <string_view>

namespace ferrow::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + rel
  std::string join(std::string_view rel) const;
  // Creates a file (and missing parent folders) holding the given bytes.
  std::string write(std::string_view rel, std::string_view bytes = "") const;
  // Creates a folder and missing parents.
  std::string mkdir(std::string_view rel) const;

 private:
  std::string path_;
};

// Sets an environment variable for the life of the object, then restores it.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);  // value null unsets
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::string old_;
  bool had_old_;
};

}  // namespace ferrow::testing
