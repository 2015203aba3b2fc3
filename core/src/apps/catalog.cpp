/*
 * Builds the list of installed applications and answers name searches over it. Catalog::discover
 * walks the folders in order, gathers the finds into one list and feeds it to a Discoverer, which
 * reads each item's metadata and appends an App. The Discoverer remembers the paths and
 * identifiers it has taken, so folder order decides which of two applications with the same
 * identifier stays. Catalog::search only reads the finished list and ranks each application by its
 * best matching name.
 */
#include "apps/catalog.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <unordered_set>

#include "apps/desktop_entry.h"
#include "apps/plist.h"
#include "apps/walk.h"
#include "exclude.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "query.h"
#include "util/unicode.h"

namespace ferrow::apps {
namespace {

// A regular file of at most kMaxInfoFileBytes; never blocks on a FIFO.
// Nothing when it is anything else or cannot be read.
std::optional<std::string> read_info_file(const std::string& path) {
  auto file = platform::open_regular(path);
  if (!file || file->size_bytes > static_cast<int64_t>(kMaxInfoFileBytes)) return std::nullopt;
  // One byte over the limit is asked for, so a file that grew after its size was taken is caught
  // by the next check rather than cut short.
  auto bytes =
      platform::read_at_most(file->fd.get(), kMaxInfoFileBytes + 1, static_cast<size_t>(file->size_bytes));
  if (!bytes || bytes->size() > kMaxInfoFileBytes) return std::nullopt;
  return std::move(*bytes);
}

// Desktop entries are often links (sandboxed application stores install
// theirs that way), so an entry's link is resolved before it is read.
std::optional<std::string> read_desktop_file(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return std::nullopt;
  return read_info_file(resolved.get());
}

bool is_blank(std::string_view text) { return rank::normalize(text).empty(); }

void add_alternative(std::vector<std::string>& names, std::string candidate) {
  if (is_blank(candidate) || std::ranges::find(names, candidate) != names.end()) return;
  names.push_back(std::move(candidate));
}

// Without a "/", rfind gives npos and npos + 1 wraps to 0, so the whole path comes back.
std::string_view file_name(std::string_view path) { return path.substr(path.rfind('/') + 1); }

const std::string* string_value(const PlistDict& dict, const char* key) {
  auto it = dict.find(key);
  return it == dict.end() ? nullptr : std::get_if<std::string>(&it->second);
}

// The flag may be stored as a boolean or as text. Of texts only "YES" and "1" count, and a number
// reads as false because parse_plist keeps no numbers.
bool is_background_only(const PlistDict& dict) {
  auto it = dict.find("LSBackgroundOnly");
  if (it == dict.end()) return false;
  if (const bool* b = std::get_if<bool>(&it->second)) return *b;
  const std::string* s = std::get_if<std::string>(&it->second);
  return s != nullptr && (*s == "YES" || *s == "1");
}

// One discovery run: the catalogue so far and what it has taken.
class Discoverer {
 public:
  explicit Discoverer(std::string locale) : locale_(std::move(locale)) {}

  // Folders may overlap, so a path seen before is dropped. The raw path is still used to open
  // files, since replacing invalid UTF-8 can change a name. An empty desktop_id marks a bundle.
  void add(const FoundApp& found) {
    std::string path = unicode::lossy_utf8(found.path);
    if (!paths_.insert(path).second) return;
    if (found.desktop_id.empty()) {
      add_bundle(found.path, std::move(path));
    } else {
      add_entry(found, std::move(path));
    }
  }

  Catalog take() { return std::move(catalog_); }

 private:
  void add_bundle(const std::string& raw_path, std::string path) {
    // Stays empty when Info.plist is missing or unreadable; the bundle is then still listed, under
    // its file name and with no identifier.
    PlistDict props;
    if (auto bytes = read_info_file(raw_path + "/Contents/Info.plist")) {
      props = parse_plist(*bytes).value_or(PlistDict{});
    }
    App app;
    for (const char* key : {"CFBundleDisplayName", "CFBundleName"}) {
      if (const std::string* s = string_value(props, key)) add_alternative(app.names, *s);
    }
    if (is_background_only(props)) return;  // takes no identifier
    if (const std::string* id = string_value(props, "CFBundleIdentifier")) {
      if (!ids_.insert(*id).second) return;
      app.bundle_id = *id;
    }
    // Must run before path is moved from on the next line.
    app.name = std::string(rank::stem(file_name(path)));
    app.path = std::move(path);
    push(std::move(app));
  }

  void add_entry(const FoundApp& found, std::string path) {
    auto text = read_desktop_file(found.path);
    if (!text) return;
    auto entry = parse_desktop_entry(unicode::lossy_utf8(*text), locale_);
    // An entry that does not parse returns before its ID is recorded, so a later one with the same
    // ID can still be listed.
    if (!entry) return;
    // A hidden entry still takes its ID: that is how a user's own entry hides
    // the system's.
    if (!ids_.insert(found.desktop_id).second || entry->hidden) return;
    App app;
    for (std::string& other : entry->other_names) add_alternative(app.names, std::move(other));
    app.name = std::move(entry->name);
    app.path = std::move(path);
    app.bundle_id = found.desktop_id;
    push(std::move(app));
  }

  void push(App app) {
    // Alternatives are gathered before the name is set, so a repeat of it is removed here: Foo.app
    // whose CFBundleName is "Foo" gets no alternative from it.
    std::erase(app.names, app.name);
    catalog_.apps.push_back(std::move(app));
  }

  std::string locale_;
  std::unordered_set<std::string> paths_;
  std::unordered_set<std::string> ids_;
  Catalog catalog_;
};

double elapsed_ms(platform::Clock::Instant start) {
  auto ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(platform::real_clock().now() - start).count();
  return (static_cast<double>(ns / 1000000000) + static_cast<double>(ns % 1000000000) / 1e9) * 1000;
}

// The absolute value of an XDG variable, or nothing when it is unset, empty
// or relative.
std::optional<std::string> xdg_folder(std::string_view value) {
  if (!value.starts_with('/')) return std::nullopt;
  return exclude::trim_trailing_slashes(value);
}

}  // namespace

std::vector<std::string> default_folders() {
  std::vector<std::string> folders = {"/Applications", "/System/Applications", "~/Applications",
                                      "/System/Library/CoreServices/Applications"};
  const char* data_home = std::getenv("XDG_DATA_HOME");
  auto home = xdg_folder(data_home ? data_home : "");
  // Placed ahead of the XDG_DATA_DIRS folders so that a user's entry takes its ID before the
  // system's.
  folders.push_back(home ? *home + "/applications" : "~/.local/share/applications");

  const char* data_dirs = std::getenv("XDG_DATA_DIRS");
  std::string_view dirs = (data_dirs && *data_dirs) ? data_dirs : "/usr/local/share:/usr/share";
  // "/a:/b" gives "/a" and moves pos to 3, then gives "/b" and moves pos to 6, past the size of 5,
  // which ends the loop.
  for (size_t pos = 0; pos <= dirs.size();) {
    size_t colon = std::min(dirs.find(':', pos), dirs.size());
    if (auto dir = xdg_folder(dirs.substr(pos, colon - pos))) folders.push_back(*dir + "/applications");
    pos = colon + 1;
  }
  return folders;
}

Discovery Catalog::discover(const std::vector<std::string>& folders) {
  auto start = platform::real_clock().now();
  std::vector<FoundApp> found;
  for (const std::string& folder : folders.empty() ? default_folders() : folders) {
    walk_for_apps_and_entries(exclude::expand(folder), kWalkDepth, found);
  }
  // No default folder covers Finder itself, so it is added by hand, last. If the walk found it
  // too, the Discoverer drops the repeated path.
  auto finder = platform::real_fs().stat(std::string(kFinderPath));
  if (finder && finder->type == platform::FileType::kDirectory)
    found.push_back({std::string(kFinderPath), {}});

  Discoverer discoverer(messages_locale());
  for (const FoundApp& f : found) discoverer.add(f);
  return {discoverer.take(), elapsed_ms(start)};
}

std::vector<AppHit> Catalog::search(std::string_view text, size_t limit) const {
  const std::string q = query::parse(text).text;
  if (q.empty()) return {};
  std::vector<std::pair<rank::SortKey, AppHit>> hits;
  for (const App& app : apps) {
    auto m = rank::match_name(q, app.name);
    // A match through an alternative name costs one point.
    for (const std::string& alternative : app.names) {
      auto a = rank::match_name(q, alternative);
      if (!a) continue;
      // A lower kind wins whatever the score. Within one kind the extra point lets the main name
      // win ties: an alternative scoring 4 counts as 5 and replaces a main match of 6, but not one
      // of 5.
      auto score = static_cast<uint32_t>(a->score + 1);
      if (!m || a->kind < m->kind || (a->kind == m->kind && score < m->score))
        m = rank::NameMatch{score, a->kind};
    }
    if (m) hits.emplace_back(rank::sort_key(*m, app.name), AppHit{&app, m->kind});
  }
  return rank::top_by_key(std::move(hits), limit,
                          [](const AppHit& hit) -> std::string_view { return hit.app->path; });
}

}  // namespace ferrow::apps
