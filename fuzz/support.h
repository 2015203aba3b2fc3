// Small helpers shared by the fuzz targets. Targets stop the run with
// check() when an invariant of the code under test breaks; sanitizers and
// libFuzzer report everything else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <ftw.h>
#include <stdlib.h>
#include <unistd.h>

namespace ferrow::fuzz {

inline std::string_view as_text(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Fields of an input separated by NUL bytes; a missing field is empty.
inline std::vector<std::string_view> fields(std::string_view input, size_t count) {
  std::vector<std::string_view> out;
  while (out.size() + 1 < count) {
    size_t nul = input.find('\0');
    if (nul == std::string_view::npos) break;
    out.push_back(input.substr(0, nul));
    input.remove_prefix(nul + 1);
  }
  out.push_back(input);
  out.resize(count);
  return out;
}

[[noreturn]] inline void broken(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, what);
  std::abort();
}

#define FUZZ_CHECK(cond) \
  ((cond) ? void(0) : ::ferrow::fuzz::broken(#cond, __FILE__, __LINE__))

// One scratch folder per fuzzing process for the parsers that read files: in
// TMPDIR when set (fuzz/run.sh points it at a folder it removes), else in
// memory when /dev/shm exists. Removed at a normal exit.
class Scratch {
 public:
  static Scratch& get() {
    static Scratch s;
    return s;
  }
  const std::string& dir() const { return dir_; }
  // Replaces the file `name` (relative; its folders must exist) in the scratch
  // folder with the bytes; answers its path.
  std::string write(std::string_view name, std::string_view bytes) const {
    std::string path = dir_ + "/" + std::string(name);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) broken("scratch file cannot be written", __FILE__, __LINE__);
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) broken("scratch file cannot be written", __FILE__, __LINE__);
      done += static_cast<size_t>(n);
    }
    ::close(fd);
    return path;
  }

 private:
  Scratch() {
    const char* tmp = std::getenv("TMPDIR");
    const char* base = tmp ? tmp : ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string templ = std::string(base) + "/ferrow-fuzz-XXXXXX";
    if (!::mkdtemp(templ.data())) broken("scratch folder cannot be made", __FILE__, __LINE__);
    dir_ = templ;
  }
  ~Scratch() {
    ::nftw(dir_.c_str(), [](const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); },
           16, FTW_DEPTH | FTW_PHYS);
  }
  std::string dir_;
};

}  // namespace ferrow::fuzz
