// The user's defaults: typed values under text keys that outlive the process.
//
// Values keep their JSON types across runs (a one-element list stays a list,
// 20 stays a number), so a reader can tell a value of the wrong type from a
// good one. Each typed reader answers none when the key is absent or its
// value has another type. Every writer first converts its texts (keys too) to
// UTF-8, each ill-formed sequence becoming U+FFFD, because that is all a
// JSON file can hold: what is read back is what was written.
//
// Thread-safe: any thread may read and write. Writes are ordered: the last
// write to return is what the store, and the file, hold.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/file.h"
#include "util/result.h"

namespace ferrow::app {

using TextMap = std::map<std::string, std::string>;
using BoolMap = std::map<std::string, bool>;

class DefaultsStore {
 public:
  virtual ~DefaultsStore() = default;

  std::optional<std::string> text(std::string_view key) const;
  std::optional<bool> boolean(std::string_view key) const;
  // A JSON integer within the signed 64-bit range; 20.0 is not one.
  std::optional<int64_t> integer(std::string_view key) const;
  // Any finite JSON number: 20 reads as 20.0.
  std::optional<double> number(std::string_view key) const;
  // An array whose every element is a string.
  std::optional<std::vector<std::string>> texts(std::string_view key) const;
  // An object whose every member is a string (textMap) or a boolean (boolMap).
  std::optional<TextMap> textMap(std::string_view key) const;
  std::optional<BoolMap> boolMap(std::string_view key) const;
  // An object, whatever its members hold.
  bool holdsObject(std::string_view key) const;

  // Each write takes effect in memory at once, also when saving it fails: the
  // error says the value did not reach the disk (a later successful write
  // saves it with the rest).
  Status setText(std::string_view key, std::string_view value);
  Status setBool(std::string_view key, bool value);
  Status setInt(std::string_view key, int64_t value);
  Status setDouble(std::string_view key, double value);
  Status setTexts(std::string_view key, const std::vector<std::string>& value);
  Status setTextMap(std::string_view key, const TextMap& value);
  Status setBoolMap(std::string_view key, const BoolMap& value);
  Status remove(std::string_view key);

 protected:
  // The stored value under `key`, any JSON type.
  virtual std::optional<nlohmann::json> value(std::string_view key) const = 0;
  // Stores `value` under `key` (valid UTF-8), or removes the key when none.
  virtual Status store(std::string key, std::optional<nlohmann::json> value) = 0;
};

// The file operations of FileDefaultsStore, one call per system call, so that
// a test can make any step of a save fail. Errors are errno values.
class DefaultsFileOps {
 public:
  virtual ~DefaultsFileOps() = default;
  // The whole file, following links. ENOENT when there is none.
  virtual platform::OsResult<std::string> readFile(const std::string& path);
  // Creates the folder and its missing parents, each with `mode`; an
  // existing folder is left as it is.
  virtual platform::OsResult<void> makeFolders(const std::string& path, mode_t mode);
  // mkstemp: `path_template` ends in XXXXXX and is filled in; the file is
  // 0600 whatever the umask.
  virtual platform::OsResult<platform::UniqueFd> createTemp(std::string& path_template);
  virtual platform::OsResult<void> writeAll(int fd, std::string_view bytes);
  virtual platform::OsResult<void> sync(int fd);
  virtual platform::OsResult<void> rename(const std::string& from, const std::string& to);
  virtual void removeFile(const std::string& path);
  // Makes a rename in the folder durable; best effort.
  virtual void syncFolder(const std::string& path);
};

// Arrays and objects nested deeper than this in the settings file (its own
// object counts one) make it unreadable: no setting needs more than three,
// and deeper values would exhaust the stack of the copies and writes that
// recurse over them.
inline constexpr size_t kMaxDefaultsNesting = 32;

// The defaults in one JSON object, $XDG_CONFIG_HOME/Ferrow/settings.json.
// The file is read once, at creation; from then on memory is the truth and
// every change rewrites the whole file: a temporary file beside it (0600),
// fsync, rename, so a crash leaves either the old file or the new one. The
// folder is created 0700 at the first write. A file that is not a JSON
// object, or is nested too deep, reads as empty and is kept as
// settings.json.unreadable at the first write. A failed save leaves the old file whole, returns the error and says
// so on standard error.
class FileDefaultsStore final : public DefaultsStore {
 public:
  // `ops` must outlive the store.
  explicit FileDefaultsStore(std::string path, DefaultsFileOps& ops = realDefaultsFileOps());

  // $XDG_CONFIG_HOME (else ~/.config) + "/Ferrow/settings.json".
  static std::string defaultPath();
  static DefaultsFileOps& realDefaultsFileOps();

  const std::string& path() const { return path_; }

 protected:
  std::optional<nlohmann::json> value(std::string_view key) const override;
  Status store(std::string key, std::optional<nlohmann::json> value) override;

 private:
  void load();
  Status save(const std::string& text, uint64_t generation);
  platform::OsResult<void> replaceFile(const std::string& text);

  const std::string path_;
  DefaultsFileOps& ops_;

  mutable std::mutex values_mu_;  // held briefly, never across file I/O
  nlohmann::json values_ = nlohmann::json::object();  // guarded by values_mu_
  uint64_t generation_ = 0;                           // guarded by values_mu_: writes made

  std::mutex file_mu_;           // held across one save
  uint64_t saved_generation_ = 0;  // guarded by file_mu_: newest state on disk
  bool set_aside_pending_ = false;  // guarded by file_mu_: the unreadable file is still in place
};

}  // namespace ferrow::app
