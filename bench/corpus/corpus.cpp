/*
 * Builds a list of folder and file names in memory, then optionally writes it to disk. Builder
 * first adds the special folders at the top, then alternates random growth with projects and
 * packages until the wanted number of entries is reached. Folders are referred to by their index
 * in folders_, while out_ holds the result in order of creation, which puts a parent before its
 * children. Everything is drawn from one Rng, so an added, removed or reordered draw changes all
 * names and sizes after it.
 */
#include "corpus.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <unordered_set>

namespace ferrow::bench {

// The state moves by a fixed odd step and the result is mixed from a copy of it, so the output
// does not feed back into the state. The arithmetic relies on unsigned wrap-around.
uint64_t Rng::next() {
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

namespace {

// Names are picked by index, so reordering or resizing the list changes the tree for a given seed.
// The text of write_file comes from here too.
constexpr std::array<std::string_view, 64> kWords = {
    "report",   "invoice", "notes",    "meeting", "draft",   "final",    "budget",  "project", "summary",
    "photo",    "scan",    "contract", "letter",  "plan",    "review",   "design",  "backup",  "export",
    "data",     "results", "slides",   "agenda",  "minutes", "proposal", "receipt", "tax",     "travel",
    "recipe",   "thesis",  "chapter",  "figure",  "table",   "sketch",   "mockup",  "spec",    "todo",
    "ideas",    "journal", "log",      "config",  "test",    "sample",   "old",     "new",     "copy",
    "résumé",   "café",    "naïve",    "Übersicht", "größe", "日本語",   "東京",    "Москва",  "отчёт",
    "北京",     "데이터",  "ελληνικά", "Ærø",     "façade",  "piñata",   "smörgås", "Kraków",  "İstanbul",
    "zoë"};

constexpr std::array<std::string_view, 40> kFolderWords = {
    "Documents", "Projects",  "Archive",  "Photos",    "Music",    "Downloads", "Desktop",   "Work",
    "Personal",  "src",       "docs",     "assets",    "images",   "lib",       "include",   "tests",
    "build",     "Invoices",  "Taxes",    "Travel",    "Clients",  "Reports",   "Drafts",    "Old",
    "2019",      "2020",      "2021",     "2022",      "2023",     "2024",      "Q1",        "Q2",
    "Misc",      "Scans",     "Papers",   "Recipes",   "Fotos",    "Données",   "資料",      "Проекты"};

struct Ext {
  std::string_view ext;
  // A share relative to the sum of the weights, which is 103 for the table below: pdf, at 10, gets
  // 10 draws in 103.
  uint32_t weight;
  uint32_t typical_bytes;
};

constexpr std::array<Ext, 30> kExts = {{
    {"txt", 8, 2'000},   {"md", 5, 3'000},     {"pdf", 10, 400'000}, {"docx", 6, 60'000},  {"xlsx", 4, 40'000},
    {"pptx", 2, 900'000}, {"jpg", 14, 2'500'000}, {"JPG", 4, 3'000'000}, {"png", 8, 300'000}, {"heic", 3, 2'000'000},
    {"mp3", 3, 5'000'000}, {"mp4", 2, 40'000'000}, {"js", 4, 8'000},   {"ts", 2, 6'000},     {"py", 3, 5'000},
    {"cpp", 2, 12'000},  {"h", 2, 3'000},      {"json", 3, 4'000},    {"xml", 1, 10'000},   {"html", 2, 20'000},
    {"css", 1, 5'000},   {"zip", 2, 10'000'000}, {"log", 2, 50'000},  {"csv", 2, 30'000},   {"odt", 1, 30'000},
    {"rtf", 1, 20'000},  {"pages", 1, 200'000}, {"key", 1, 900'000},  {"numbers", 1, 90'000}, {"", 3, 1'000},
}};

class Builder {
 public:
  Builder(const CorpusOptions& o) : rng_(o.seed), target_(o.entries) {}

  std::vector<CorpusEntry> build();

 private:
  // What the builder must remember of a folder after its entry has gone to out_.
  struct Folder {
    std::string path;
    int depth;
    // An index into folders_. The top folder is index 0 and its own parent.
    size_t parent;
    bool growable;  // ordinary folders only: random growth stays out of the special ones
    // Names already taken directly inside this folder, by files and folders alike.
    std::unordered_set<std::string> names;
  };

  // add_file tests this itself but add_dir does not, so loops that add folders test it and build()
  // trims what still runs over.
  bool full() const { return out_.size() >= target_; }
  size_t add_dir(size_t parent, std::string name, bool growable = false);
  size_t pick_folder();
  void add_file(size_t parent, std::string name, uint32_t size);
  std::string unique(size_t parent, std::string name);
  std::string word(bool capital = false);
  std::string file_name(std::string_view ext);
  std::string folder_name();
  const Ext& pick_ext();
  uint32_t size_for(const Ext& e);
  void grow_random(size_t steps);
  void add_project(size_t parent);
  void add_wide_folder(size_t parent, size_t count);
  void add_deep_chain(size_t parent, int depth);
  void add_package(size_t parent);
  void add_hidden(size_t parent);

  Rng rng_;
  size_t target_;
  std::vector<Folder> folders_;
  // Indices of the folders that random growth may start from; the top folder comes first, so the
  // list is not empty when pick_folder draws.
  std::vector<size_t> growable_;
  std::vector<CorpusEntry> out_;
};

// Returns the name unchanged if it is free, else numbers it from 2 before the extension: a second
// "notes.txt" becomes "notes (2).txt". A dot in first place starts a hidden name and not an
// extension, so a second ".config" would become ".config (2)". The returned name is recorded as
// taken.
std::string Builder::unique(size_t parent, std::string name) {
  auto& names = folders_[parent].names;
  if (names.insert(name).second) return name;
  auto dot = name.rfind('.');
  std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  std::string ext = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
  for (int i = 2;; ++i) {
    std::string candidate = stem + " (" + std::to_string(i) + ")" + ext;
    if (names.insert(candidate).second) return candidate;
  }
}

size_t Builder::add_dir(size_t parent, std::string name, bool growable) {
  name = unique(parent, std::move(name));
  std::string path = folders_[parent].path.empty() ? name : folders_[parent].path + "/" + name;
  out_.push_back({path, true, 0});
  // This may move the elements of folders_, so callers hold on to the returned index and not to a
  // reference.
  folders_.push_back({std::move(path), folders_[parent].depth + 1, parent, growable, {}});
  if (growable) growable_.push_back(folders_.size() - 1);
  return folders_.size() - 1;
}

// A random ordinary folder, then up towards the top half of the time per
// step, so shallow folders fill up more than deep ones.
size_t Builder::pick_folder() {
  // Growable folders are created only below growable ones, so the climb to the parents stays among
  // ordinary folders and ends at the top folder at the latest.
  size_t f = growable_[rng_.below(growable_.size())];
  while (f != 0 && rng_.chance(0.5)) f = folders_[f].parent;
  return f;
}

void Builder::add_file(size_t parent, std::string name, uint32_t size) {
  // Tested before unique(), so a file that is dropped does not reserve its name.
  if (full()) return;
  name = unique(parent, std::move(name));
  std::string path = folders_[parent].path.empty() ? name : folders_[parent].path + "/" + name;
  out_.push_back({std::move(path), false, size});
}

std::string Builder::word(bool capital) {
  std::string w(kWords[rng_.below(kWords.size())]);
  // Only an ASCII first letter is raised: "résumé" becomes "Résumé", while names that start with a
  // multi-byte character are left as they are.
  if (capital && !w.empty() && w[0] >= 'a' && w[0] <= 'z') w[0] = static_cast<char>(w[0] - 'a' + 'A');
  return w;
}

const Ext& Builder::pick_ext() {
  uint32_t total = 0;
  for (const auto& e : kExts) total += e.weight;
  // Walks the table, taking off the weights passed: r = 9 is beyond txt (8), leaves 1, and falls
  // within md (5). As r is below the total, the loop finds an entry and the last return is a
  // formality.
  uint64_t r = rng_.below(total);
  for (const auto& e : kExts) {
    if (r < e.weight) return e;
    r -= e.weight;
  }
  return kExts[0];
}

uint32_t Builder::size_for(const Ext& e) {
  // Spread over an order of magnitude either side of the typical size.
  uint64_t lo = e.typical_bytes / 10 + 1;
  // For a typical size of 3,000 this gives 301 up to 9,300 bytes. The largest typical size, 40
  // million, times 3 still fits 32 bits.
  return static_cast<uint32_t>(lo + rng_.below(e.typical_bytes * 3));
}

std::string Builder::file_name(std::string_view ext) {
  std::string name;
  // Eight equally likely shapes; the default takes the value 7.
  switch (rng_.below(8)) {
    case 0: name = word(true) + " " + word() + " " + std::to_string(2015 + rng_.below(10)); break;
    case 1: name = "IMG_" + std::to_string(1000 + rng_.below(9000)); break;
    case 2: name = word() + "_" + word() + "_v" + std::to_string(1 + rng_.below(9)); break;
    case 3: {
      char date[16];
      // Days stop at 28 so that the date exists in every month.
      std::snprintf(date, sizeof date, "%04u-%02u-%02u", 2015 + static_cast<unsigned>(rng_.below(10)),
                    1 + static_cast<unsigned>(rng_.below(12)), 1 + static_cast<unsigned>(rng_.below(28)));
      name = std::string(date) + " " + word();
      break;
    }
    case 4: name = word(true) + word(true); break;
    case 5: name = word() + "-" + word() + "-" + word(); break;
    case 6: name = "Scan " + std::to_string(rng_.below(500)); break;
    default: name = word(rng_.chance(0.5)); break;
  }
  if (!ext.empty()) name += "." + std::string(ext);
  return name;
}

std::string Builder::folder_name() {
  if (rng_.chance(0.5)) return std::string(kFolderWords[rng_.below(kFolderWords.size())]);
  return word(true) + (rng_.chance(0.3) ? " " + word() : "");
}

// Random growth: files and folders added around a moving working folder, so
// siblings cluster as they do on real disks.
void Builder::grow_random(size_t steps) {
  size_t current = pick_folder();
  for (size_t i = 0; i < steps && !full(); ++i) {
    const int depth = folders_[current].depth;
    // Deeper folders get fewer subfolders: a step at depth 2 makes one with a chance of 10 %, at
    // depth 5 of 6 %, from depth 7 on of 2 %. The new folder becomes the working folder, so the
    // files that follow land in it.
    if (rng_.chance(depth < 3 ? 0.10 : depth < 7 ? 0.06 : 0.02)) {
      current = add_dir(current, folder_name(), true);
    } else if (rng_.chance(0.05)) {
      current = pick_folder();
    } else {
      const Ext& e = pick_ext();
      add_file(current, file_name(e.ext), size_for(e));
    }
  }
}

void Builder::add_project(size_t parent) {
  // The project folder itself may grow further at random; src, .git and node_modules below it keep
  // the default and stay as laid out here.
  size_t proj = add_dir(parent, word() + "-" + word(), true);
  add_file(proj, "package.json", 800);
  add_file(proj, "README.md", 3'000);
  size_t src = add_dir(proj, "src");
  for (int i = 0; i < 8; ++i) add_file(src, word() + ".js", 4'000);
  size_t git = add_dir(proj, ".git");
  add_file(git, "HEAD", 23);
  size_t objects = add_dir(git, "objects");
  for (int i = 0; i < 6 && !full(); ++i) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned>(rng_.below(256)));
    size_t sub = add_dir(objects, hex);
    for (int j = 0; j < 5; ++j) {
      // 16 + 16 + 6 = 38 digits and the terminator. With the two digits of the folder that makes
      // 40, the length of a SHA-1 object name in git.
      char h[39];
      std::snprintf(h, sizeof h, "%016llx%016llx%06x", static_cast<unsigned long long>(rng_.next()),
                    static_cast<unsigned long long>(rng_.next()), static_cast<unsigned>(rng_.below(1 << 24)));
      add_file(sub, h, 200);
    }
  }
  size_t nm = add_dir(proj, "node_modules");
  for (int p = 0; p < 12 && !full(); ++p) {
    size_t pkg = add_dir(nm, (rng_.chance(0.3) ? "@" + word() + "-" : std::string()) + word());
    add_file(pkg, "package.json", 700);
    add_file(pkg, "index.js", 2'000);
    size_t lib = add_dir(pkg, "lib");
    for (int f = 0; f < 6; ++f) add_file(lib, word() + ".js", 3'000);
  }
}

void Builder::add_wide_folder(size_t parent, size_t count) {
  size_t wide = add_dir(parent, "Camera Roll");
  for (size_t i = 0; i < count && !full(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "IMG_%05zu.%s", i, rng_.chance(0.7) ? "JPG" : "HEIC");
    add_file(wide, name, 2'000'000 + static_cast<uint32_t>(rng_.below(3'000'000)));
  }
}

// Each level holds the next one and a text file, so the 30 levels of build() account for 60
// entries.
void Builder::add_deep_chain(size_t parent, int depth) {
  size_t at = parent;
  for (int d = 0; d < depth && !full(); ++d) {
    at = add_dir(at, "level " + std::to_string(d));
    add_file(at, file_name("txt"), 500);
  }
}

void Builder::add_package(size_t parent) {
  size_t app = add_dir(parent, word(true) + ".app");
  size_t contents = add_dir(app, "Contents");
  add_file(contents, "Info.plist", 1'500);
  size_t res = add_dir(contents, "Resources");
  for (int i = 0; i < 10; ++i) add_file(res, word() + ".png", 20'000);
}

// Called before anything else is added at the top, so ".config", ".cache" and "build" are still
// free there and keep their names without a number.
void Builder::add_hidden(size_t parent) {
  size_t config = add_dir(parent, ".config");
  for (int i = 0; i < 5; ++i) {
    size_t app = add_dir(config, word());
    add_file(app, "settings.json", 1'000);
  }
  size_t cache = add_dir(parent, ".cache");
  for (int i = 0; i < 20; ++i) add_file(cache, word() + std::to_string(i), 10'000);
  size_t build = add_dir(parent, "build");
  add_file(build, "CACHEDIR.TAG", 43);
  for (int i = 0; i < 20; ++i) add_file(build, word() + ".o", 40'000);
}

std::vector<CorpusEntry> Builder::build() {
  // The top folder must be index 0: pick_folder stops there, and its empty path keeps a leading
  // "/" out of the names. It has no entry in out_.
  folders_.push_back({"", 0, 0, true, {}});
  growable_.push_back(0);
  add_hidden(0);
  add_deep_chain(0, 30);
  // One entry in forty goes into a single folder: 2,500 files for a target of 100,000.
  add_wide_folder(0, target_ / 40);
  size_t rounds = 0;
  while (!full()) {
    grow_random(400);
    // A round is up to 400 steps; every 8th is followed by a project and every 30th by a package.
    if (++rounds % 8 == 0 && !full()) add_project(pick_folder());
    if (rounds % 30 == 0 && !full()) add_package(pick_folder());
  }
  // Cuts the folders added past the target. Since parents come first, an entry that is kept still
  // has its parent in the list.
  out_.resize(std::min(out_.size(), target_));
  return std::move(out_);
}

Status write_file(const std::string& path, uint32_t size, bool with_content) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail(path + ": " + std::strerror(errno));
  Status result;
  if (with_content) {
    // Built once and reused, so files with content all start with the same text and repeat it
    // after a little over 4,096 bytes.
    static const std::string chunk = [] {
      std::string s;
      for (int i = 0; s.size() < 4096; ++i) s += std::string(kWords[i % kWords.size()]) + (i % 12 == 11 ? "\n" : " ");
      return s;
    }();
    for (uint32_t left = size; left > 0 && result;) {
      size_t n = std::min<size_t>(left, chunk.size());
      if (::write(fd, chunk.data(), n) != static_cast<ssize_t>(n)) result = fail(path + ": " + std::strerror(errno));
      left -= static_cast<uint32_t>(n);
    }
  }
  ::close(fd);
  return result;
}

}  // namespace

std::vector<CorpusEntry> generate_corpus(const CorpusOptions& options) { return Builder(options).build(); }

Status write_corpus(const std::vector<CorpusEntry>& entries, const std::string& root, bool with_content) {
  // Relies on parents standing before children, as mkdir makes one level. A folder that exists is
  // accepted and files are truncated, so a second run into the same root works; the first failure
  // stops the run and leaves what was already written.
  for (const auto& e : entries) {
    std::string path = root + "/" + e.path;
    if (e.is_dir) {
      if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return fail(path + ": " + std::strerror(errno));
    } else if (auto s = write_file(path, e.size_bytes, with_content); !s) {
      return s;
    }
  }
  return {};
}

}  // namespace ferrow::bench
