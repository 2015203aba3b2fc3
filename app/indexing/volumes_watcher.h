// Decides, for every mounted volume other than the startup disk, whether the
// Indexer indexes it, and tells the Indexer when one comes and goes.
//
// - Only browsable volumes count: those mounted under /media/, /run/media/
//   or /mnt/, and network shares wherever they are. "/" and the mount that
//   holds the home folder are the startup disk.
// - Local drives follow the indexExternal setting, network shares
//   indexNetwork. Within an enabled kind a drive is indexed only when the
//   user said so; a drive without an answer is asked about once per run.
// - Answers are remembered by file-system UUID where the system names the
//   device by one, else by mount path, so an answer never passes to another
//   drive mounted at the same place.
// - Every unmount of a browsable volume is reported offline with include
//   true (the Indexer keeps its root, the engine hides its hits); every
//   settings write reports every mounted drive again.
//
// Main thread only. The used space shown in the question is read off the
// main thread and given up on after two seconds (shown as 0 bytes).
#pragma once

#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/indexing/volume_alert.h"
#include "app/platform/executor.h"
#include "app/platform/mount_monitor.h"

namespace ferrow::app {

// What the watcher reads of the settings, and where its answers are kept.
class VolumePreferences {
 public:
  virtual ~VolumePreferences() = default;
  virtual bool indexExternal() const = 0;
  virtual bool indexNetwork() const = 0;
  // The remembered answers as stored; only a map of texts to texts counts.
  virtual QVariant choices() const = 0;
  virtual void setChoices(const QVariantMap& choices) = 0;
  // `changed` runs on the main thread after every settings write.
  virtual void onChanged(std::function<void()> changed) = 0;
};

class VolumesWatcher {
 public:
  struct VolumeInfo {
    std::string path;
    bool isNetwork = false;
    bool operator==(const VolumeInfo&) const = default;
  };
  // The Indexer's volumeChanged(path, online, include).
  using Report = std::function<void(const std::string& path, bool online, bool include)>;

  struct Platform {
    MountMonitor* mounts = nullptr;
    VolumeQuestion* question = nullptr;
    Executor* main = nullptr;
    // Runs a task off the main thread; it may block for long.
    std::function<void(Task)> offMain;
    std::function<std::optional<uint64_t>(const std::string&)> usedBytes;
    std::function<std::optional<std::string>(const MountEntry&)> uuid;
    std::string home;
    Nanos sizeTimeout = std::chrono::seconds(2);
  };

  static constexpr const char* kChoicesKey = "externalVolumeChoices";

  VolumesWatcher(Report report, VolumePreferences& preferences, Platform platform);
  ~VolumesWatcher();
  VolumesWatcher(const VolumesWatcher&) = delete;
  VolumesWatcher& operator=(const VolumesWatcher&) = delete;

  // Watches mounts and settings and reports the volumes already mounted.
  void start();

  // The volume's kind, or none for volumes that are never indexed.
  static std::optional<VolumeInfo> classify(const MountEntry& mount, std::string_view startupMount);
  // The mount point of the mount that holds `path` ("/" when none does).
  static std::string mountHolding(const std::vector<MountEntry>& table, std::string_view path);

 private:
  void changed(const MountChange& change);
  void mounted(const MountEntry& mount);
  void ask(const MountEntry& mount, const VolumeInfo& info, const std::string& key);
  std::string choiceKey(const MountEntry& mount) const;
  std::optional<std::string> choice(const std::string& key) const;
  void remember(const std::string& key, const std::string& value);

  Report report_;
  VolumePreferences& prefs_;
  Platform p_;
  std::vector<MountEntry> table_;  // the mounts as last seen
  std::string startup_;            // the mount holding home
  std::set<std::string> asked_;    // choice keys asked about this run
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ferrow::app
