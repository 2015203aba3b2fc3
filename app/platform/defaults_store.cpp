/*
 * Keeps the settings as one JSON object in memory and rewrites the whole file after a change. The
 * typed getters read through value() and give nothing when the stored type differs; the setters
 * convert their input to JSON and pass it to store(), which changes the object, numbers the new
 * state and gives its text to save(). values_mu_ guards the object and its number, file_mu_ the
 * writing of the file, so a getter does not wait for the disk. File access goes through
 * DefaultsFileOps.
 */
#include "app/platform/defaults_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>

#include "app/platform/environment.h"
#include "platform/os_error.h"
#include "util/unicode.h"

namespace ferrow::app {

using nlohmann::json;
using platform::OsResult;

namespace {

std::string utf8(std::string_view text) { return unicode::lossy_utf8(text); }

json utf8Array(const std::vector<std::string>& texts) {
  json array = json::array();
  for (const auto& text : texts) array.push_back(utf8(text));
  return array;
}

template <class Map>
json utf8Object(const Map& map) {
  json object = json::object();
  for (const auto& [key, value] : map) {
    if constexpr (std::is_same_v<typename Map::mapped_type, std::string>) {
      object[utf8(key)] = utf8(value);
    } else {
      object[utf8(key)] = value;
    }
  }
  return object;
}

// The object's members when every one is of the type `is` accepts.
template <class Map, class Is>
std::optional<Map> objectOf(const std::optional<json>& v, Is is) {
  if (!v || !v->is_object()) return std::nullopt;
  Map map;
  for (const auto& [key, member] : v->items()) {
    // One member of the wrong type refuses the whole map rather than giving part of it. An empty
    // object gives an empty map, not nothing.
    if (!is(member)) return std::nullopt;
    map.emplace(key, member.template get<typename Map::mapped_type>());
  }
  return map;
}

// The JSON value of `text`; none when it is not one, or when arrays and
// objects nest deeper than kMaxDefaultsNesting. Reading stops at the first
// level too deep, so a file of nothing but brackets costs no more than that.
std::optional<json> parseShallow(std::string_view text) {
  struct TooDeep {};
  const auto refuseDeeper = [](int depth, json::parse_event_t event, json&) {
    // `depth` counts the containers around this one.
    const bool opens = event == json::parse_event_t::object_start || event == json::parse_event_t::array_start;
    // The outermost container has depth 0, so with a limit of 2 "[[1]]" passes and "[[[" throws at
    // its third bracket. Returning false would only discard that container and read on; the
    // exception ends the parse, and allow_exceptions does not hold it back.
    if (opens && static_cast<size_t>(depth) >= kMaxDefaultsNesting) throw TooDeep{};
    return true;
  };
  try {
    json parsed = json::parse(text, refuseDeeper, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) return std::nullopt;
    return parsed;
  } catch (const TooDeep&) {
    return std::nullopt;
  }
}

std::string parentOf(const std::string& path) {
  // "/a/b" gives "/a", "/a" gives "/" and "a" gives ".". "/" and "." are their own parents, which
  // ends the recursion in makeFolders().
  const auto slash = path.rfind('/');
  return slash == std::string::npos || slash == 0 ? std::string(slash == 0 ? "/" : ".")
                                                  : path.substr(0, slash);
}

}  // namespace

// --- typed access ---------------------------------------------------------

std::optional<std::string> DefaultsStore::text(std::string_view key) const {
  auto v = value(key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::optional<bool> DefaultsStore::boolean(std::string_view key) const {
  auto v = value(key);
  if (!v || !v->is_boolean()) return std::nullopt;
  return v->get<bool>();
}

std::optional<int64_t> DefaultsStore::integer(std::string_view key) const {
  auto v = value(key);
  if (!v) return std::nullopt;
  // The parser stores 5 as unsigned and -5 as signed, and is_number_integer() accepts both. The
  // unsigned case must therefore come first, or a value above the int64_t maximum would be
  // converted out of range.
  if (v->is_number_unsigned()) {
    const auto u = v->get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(u);
  }
  if (v->is_number_integer()) return v->get<int64_t>();
  return std::nullopt;
}

std::optional<double> DefaultsStore::number(std::string_view key) const {
  auto v = value(key);
  if (!v || !v->is_number()) return std::nullopt;
  const double d = v->get<double>();
  // A NaN set in this run stays a number in memory while the file holds null; this check makes
  // both read as absent.
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

std::optional<std::vector<std::string>> DefaultsStore::texts(std::string_view key) const {
  auto v = value(key);
  if (!v || !v->is_array()) return std::nullopt;
  std::vector<std::string> list;
  for (const auto& element : *v) {
    if (!element.is_string()) return std::nullopt;
    list.push_back(element.get<std::string>());
  }
  return list;
}

std::optional<TextMap> DefaultsStore::textMap(std::string_view key) const {
  return objectOf<TextMap>(value(key), [](const json& j) { return j.is_string(); });
}

std::optional<BoolMap> DefaultsStore::boolMap(std::string_view key) const {
  return objectOf<BoolMap>(value(key), [](const json& j) { return j.is_boolean(); });
}

// Tells a stored object that textMap() or boolMap() refuses for its members from a key that holds
// no object.
bool DefaultsStore::holdsObject(std::string_view key) const {
  const auto stored = value(key);
  return stored && stored->is_object();
}

// The setters repair keys and texts first because dump() throws on invalid UTF-8.
Status DefaultsStore::setText(std::string_view key, std::string_view v) { return store(utf8(key), json(utf8(v))); }
Status DefaultsStore::setBool(std::string_view key, bool v) { return store(utf8(key), json(v)); }
Status DefaultsStore::setInt(std::string_view key, int64_t v) { return store(utf8(key), json(v)); }
Status DefaultsStore::setDouble(std::string_view key, double v) { return store(utf8(key), json(v)); }
Status DefaultsStore::setTexts(std::string_view key, const std::vector<std::string>& v) {
  return store(utf8(key), utf8Array(v));
}
Status DefaultsStore::setTextMap(std::string_view key, const TextMap& v) { return store(utf8(key), utf8Object(v)); }
Status DefaultsStore::setBoolMap(std::string_view key, const BoolMap& v) { return store(utf8(key), utf8Object(v)); }
Status DefaultsStore::remove(std::string_view key) { return store(utf8(key), std::nullopt); }

// --- the real file operations -----------------------------------------------

namespace {

OsResult<void> fromRc(int rc) {
  // Wrap the system call directly: another call in between could overwrite errno.
  if (rc == 0) return {};
  return std::unexpected(errno);
}

}  // namespace

OsResult<std::string> DefaultsFileOps::readFile(const std::string& path) {
  // Without O_NONBLOCK, opening a FIFO that has no writer would hang here before the file type can
  // be checked.
  platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) return std::unexpected(errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(errno);
  // Neither code is ENOENT, so load() sets such an entry aside instead of taking it for a first
  // run.
  if (!S_ISREG(st.st_mode)) return std::unexpected(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  // A settings file is a few kilobytes; one this large is not ours, and the
  // cut text then fails to parse and is set aside.
  return platform::read_at_most(fd.get(), size_t{64} << 20, static_cast<size_t>(st.st_size));
}

// Makes missing parents first: for "/h/c/F" with only "/h" present it makes "/h/c", then "/h/c/F".
// Folders that already exist keep their mode.
OsResult<void> DefaultsFileOps::makeFolders(const std::string& path, mode_t mode) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? OsResult<void>{} : std::unexpected(ENOTDIR);
  if (errno != ENOENT) return std::unexpected(errno);
  const std::string parent = parentOf(path);
  if (parent != path) {
    if (auto made = makeFolders(parent, mode); !made) return made;
  }
  // Another process may have made the folder since the stat() above.
  if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) return std::unexpected(errno);
  return {};
}

OsResult<platform::UniqueFd> DefaultsFileOps::createTemp(std::string& path_template) {
  // Replaces the X's in the caller's string, which is how the caller learns the file's name.
  platform::UniqueFd fd(::mkostemp(path_template.data(), O_CLOEXEC));
  if (!fd) return std::unexpected(errno);
  // mkstemp's 0600 is still cut by the umask; the owner must keep both.
  if (::fchmod(fd.get(), 0600) != 0) {
    // Saved first, since unlink() may change errno.
    const int error = errno;
    ::unlink(path_template.c_str());
    return std::unexpected(error);
  }
  return fd;
}

OsResult<void> DefaultsFileOps::writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // write() may take only part of the bytes; the loop goes on with the rest.
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

OsResult<void> DefaultsFileOps::sync(int fd) { return fromRc(::fsync(fd)); }

OsResult<void> DefaultsFileOps::rename(const std::string& from, const std::string& to) {
  return fromRc(::rename(from.c_str(), to.c_str()));
}

void DefaultsFileOps::removeFile(const std::string& path) { ::unlink(path.c_str()); }

void DefaultsFileOps::syncFolder(const std::string& path) {
  // Flushes the folder's entry so that the rename lasts through a power loss. Failure is ignored
  // because the new file is already in place.
  platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd) ::fsync(fd.get());
}

// --- the file store -----------------------------------------------------------

FileDefaultsStore::FileDefaultsStore(std::string path, DefaultsFileOps& ops) : path_(std::move(path)), ops_(ops) {
  load();
}

std::string FileDefaultsStore::defaultPath() { return Environment().configHome() + "/Ferrow/settings.json"; }

DefaultsFileOps& FileDefaultsStore::realDefaultsFileOps() {
  static DefaultsFileOps ops;  // stateless
  return ops;
}

void FileDefaultsStore::load() {
  auto bytes = ops_.readFile(path_);
  if (!bytes) {
    // No file yet is the usual first run; one that cannot be read is set
    // aside like one that does not parse, rather than overwritten.
    set_aside_pending_ = bytes.error() != ENOENT;
    return;
  }
  auto parsed = parseShallow(*bytes);
  // Valid JSON that is not an object, such as "[1]", is set aside too, since the store needs named
  // members.
  if (parsed && parsed->is_object()) {
    values_ = std::move(*parsed);
  } else {
    // Only noted here: the first save moves the file, so a run that changes nothing leaves it
    // where it was.
    set_aside_pending_ = true;
  }
}

std::optional<json> FileDefaultsStore::value(std::string_view key) const {
  std::lock_guard lock(values_mu_);
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  // A copy, so the caller can use it after the lock is released.
  return *it;
}

// The change stays in memory even when saving fails, and the next successful save writes it too.
// The number and the text are taken under one lock so that they describe the same state.
Status FileDefaultsStore::store(std::string key, std::optional<json> value) {
  std::string text;
  uint64_t generation;
  {
    std::lock_guard lock(values_mu_);
    if (value) {
      values_[key] = std::move(*value);
    } else {
      values_.erase(key);
    }
    generation = ++generation_;
    // Texts are valid UTF-8 (the writers made them so); a double that is not
    // finite is written as null and reads back as absent.
    text = values_.dump(2) + "\n";
  }
  return save(text, generation);
}

// Saves may arrive out of order. If state 6 is written before state 5 gets file_mu_, state 5
// returns success unwritten; writing it would undo change 6.
Status FileDefaultsStore::save(const std::string& text, uint64_t generation) {
  std::lock_guard lock(file_mu_);
  // A later state already written holds this write too.
  if (generation <= saved_generation_) return {};
  if (auto done = replaceFile(text); !done) {
    Error message = "the settings could not be saved to " + path_ + ": " + platform::os_error_text(done.error()) +
                    "; the file keeps its earlier contents";
    std::fprintf(stderr, "ferrow: %s\n", message.c_str());
    return fail(std::move(message));
  }
  // Advanced only after success, so a failed save of state 6 does not make a waiting state 5 skip
  // its write.
  saved_generation_ = generation;
  return {};
}

OsResult<void> FileDefaultsStore::replaceFile(const std::string& text) {
  const std::string folder = parentOf(path_);
  if (auto made = ops_.makeFolders(folder, 0700); !made) return made;
  if (set_aside_pending_) {
    // Replaces any earlier ".unreadable" file. If the move fails the save ends here with the flag
    // still set, so the unread file is not overwritten and the next save tries again.
    auto moved = ops_.rename(path_, path_ + ".unreadable");
    if (!moved && moved.error() != ENOENT) return moved;
    set_aside_pending_ = false;
  }
  // In the same folder, because rename() cannot cross file systems.
  std::string temp = path_ + ".XXXXXX";
  auto fd = ops_.createTemp(temp);
  if (!fd) return std::unexpected(fd.error());
  OsResult<void> done = ops_.writeAll(fd->get(), text);
  // Synced before the rename, or a crash could leave the final name on incomplete contents.
  if (done) done = ops_.sync(fd->get());
  *fd = platform::UniqueFd();  // closed before the rename
  if (done) done = ops_.rename(temp, path_);
  if (!done) {
    ops_.removeFile(temp);
    return done;
  }
  ops_.syncFolder(folder);
  return {};
}

}  // namespace ferrow::app
