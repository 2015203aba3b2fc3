// Writes the starting corpus of every fuzz target: seeds <dir> makes
// <dir>/<target>/<n> for each seed below. Seeds are small valid (and a few
// nearly valid) inputs, so the fuzzer starts from the shapes the parsers take.
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "support.h"

namespace {

using Seeds = std::vector<std::string>;

Seeds config_seeds() {
  return {
      R"({})",
      R"({"roots":["~","/Applications","/Users/Shared"],"exclude_paths":[],"exclude_names":[],)"
      R"("exclude_extensions":[],"include_hidden":false,"use_default_exclusions":true,)"
      R"("cpu_target_percent":10,"max_content_file_bytes":52428800})",
      R"({"roots":["~/Documents","/Volumes/Backup/"],"exclude_paths":["~/Library","/a//"],)"
      R"("exclude_extensions":[".TXT","..md"],"include_hidden":true,"use_default_exclusions":false,)"
      R"("cpu_target_percent":250})",
      R"([["/r"],["/r/x"],["node_modules"],["log"],true,false,1,0])",
      R"({"roots":["/a"],"roots":["/b"]})",
      R"({"cpu_target_percent":-1})",
      R"({"max_content_file_bytes":18446744073709551615,"unknown":{"deep":[1,2,{"x":null}]}})",
      R"( [ "~" ] )",
      R"("text")",
  };
}

const std::map<std::string, std::function<Seeds()>>& generators() {
  static const std::map<std::string, std::function<Seeds()>> table = {
      {"config", config_seeds},
  };
  return table;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  std::string root = argv[1];
  if (::mkdir(root.c_str(), 0755) != 0 && errno != EEXIST) {
    std::perror(root.c_str());
    return 1;
  }
  for (const auto& [target, make] : generators()) {
    std::string dir = root + "/" + target;
    if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
      std::perror(dir.c_str());
      return 1;
    }
    int n = 0;
    for (const std::string& seed : make()) {
      char name[16];
      std::snprintf(name, sizeof name, "seed-%03d", ++n);
      std::string path = dir + "/" + name;
      std::ofstream f(path, std::ios::binary | std::ios::trunc);
      f.write(seed.data(), static_cast<std::streamsize>(seed.size()));
      f.close();
      if (!f) {
        std::fprintf(stderr, "%s: cannot be written\n", path.c_str());
        return 1;
      }
    }
  }
  return 0;
}
