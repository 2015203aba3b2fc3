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
// - Every mount and unmount, of volumes and of anything else (tmpfs, bind
//   mounts, loop devices), is then passed on by mount point, after the
//   verdicts of the same change, for the Indexer to read again what it
//   covers in its roots; a drive the verdicts leave out stays out.
//
// Main thread only. The used space shown in the question is read off the
// main thread and given up on after two seconds (shown as 0 bytes).
#pragma once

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
#include "app/shell/app_settings.h"

class QObject;

namespace ferrow::app {

class Indexer;

class VolumesWatcher {
 public:
  struct VolumeInfo {
    std::string path;
    bool isNetwork = false;
    bool operator==(const VolumeInfo&) const = default;
  };
  // The Indexer's volumeChanged(path, online, include).
  using Report = std::function<void(const std::string& path, bool online, bool include)>;
  // The Indexer's mountsChanged(points): every mount point that changed.
  using MountReport = std::function<void(std::vector<std::string> points)>;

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

  // Reads the switches of `settings` and keeps its answers in the
  // settings' store under defaults_key::kExternalVolumeChoices (a map of
  // texts to texts: anything else there counts as no answers).
  VolumesWatcher(Report report, AppSettings& settings, Platform platform, MountReport mounts = {});
  // Over the system's mount table, with the alert, for `indexer`; call on
  // the main thread after the application object.
  static std::unique_ptr<VolumesWatcher> createForSystem(Indexer& indexer, AppSettings& settings);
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

  std::shared_ptr<void> owned_;  // the system's platform objects, when made here; goes last
  Report report_;
  MountReport mounts_;
  AppSettings& settings_;
  Platform p_;
  std::unique_ptr<QObject> context_;  // ends the settings connection with us
  std::vector<MountEntry> table_;  // the mounts as last seen
  std::string startup_;            // the mount holding home
  std::set<std::string> asked_;    // choice keys asked about this run
  std::shared_ptr<int> alive_ = std::make_shared<int>();  // posted tasks hold it weakly
};

}  // namespace ferrow::app
