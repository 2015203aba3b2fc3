/*
 * Turns mount table entries into verdicts of path, online and include for the report callback.
 * Both the table taken in start() and the later changes handled by changed() end in mounted(),
 * which weighs the setting for the drive's kind against the remembered answer. A drive with no
 * answer is reported as left out, and ask() is posted to question the user, whose yes brings a
 * second report. Callbacks that can come late check a weak copy of alive_ before they touch the
 * watcher, and the settings connection ends with context_.
 */
#include "app/indexing/volumes_watcher.h"

#include <QLocale>
#include <QObject>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "app/indexing/indexer.h"
#include "app/platform/environment.h"
#include "app/platform/qt_executors.h"
#include "app/platform/volume_facts.h"
#include "exclude.h"

namespace ferrow::app {

namespace {

constexpr std::string_view kNetworkTypes[] = {"nfs",  "nfs4", "cifs",      "smb3",      "smbfs",
                                               "afs",  "ceph", "glusterfs", "fuse.sshfs", "fuse.rclone"};
// The closing slash keeps a sibling such as /mntdata from matching /mnt/.
constexpr std::string_view kBrowsableFolders[] = {"/media/", "/run/media/", "/mnt/"};

// Compares the whole type name, so nfs does not cover nfs4 and each variant needs its own entry.
bool is_network(std::string_view type) { return std::ranges::find(kNetworkTypes, type) != std::end(kNetworkTypes); }

// What the application watches volumes with.
struct SystemVolumes {
  ProcMountMonitor mounts;
  VolumeAlert alert;
  MainThreadExecutor main;
};

}  // namespace

VolumesWatcher::VolumesWatcher(Report report, AppSettings& settings, Platform platform, MountReport mounts)
    : report_(std::move(report)),
      mounts_(std::move(mounts)),
      settings_(settings),
      p_(std::move(platform)),
      context_(std::make_unique<QObject>()) {}

std::unique_ptr<VolumesWatcher> VolumesWatcher::createForSystem(Indexer& indexer, AppSettings& settings) {
  // The Platform below holds bare pointers into this object, so it has to live as long as the
  // watcher does.
  auto system = std::make_shared<SystemVolumes>();
  Platform p;
  p.mounts = &system->mounts;
  p.question = &system->alert;
  p.main = &system->main;
  // A share that stopped answering may hold its thread for good.
  p.offMain = [](Task task) { std::thread(std::move(task)).detach(); };
  p.usedBytes = [](const std::string& path) { return used_bytes(path); };
  p.uuid = [](const MountEntry& m) { return filesystem_uuid(m); };
  p.home = Environment().home();
  auto watcher = std::make_unique<VolumesWatcher>(
      [&indexer](const std::string& path, bool online, bool include) { indexer.volumeChanged(path, online, include); },
      settings, p, [&indexer](std::vector<std::string> points) { indexer.mountsChanged(std::move(points)); });
  // Kept as shared_ptr<void>, which still destroys a SystemVolumes. owned_ is the first member and
  // so is destroyed last, after p_ and its pointers.
  watcher->owned_ = std::move(system);
  return watcher;
}

VolumesWatcher::~VolumesWatcher() = default;

// The longest mount point above the path wins, whatever the table's order: with /, /home and
// /home/ann mounted, /home/ann/docs gives /home/ann.
std::string VolumesWatcher::mountHolding(const std::vector<MountEntry>& table, std::string_view path) {
  std::string best = "/";
  for (const auto& m : table) {
    if (exclude::is_under(path, m.mountPoint) && m.mountPoint.size() > best.size()) best = m.mountPoint;
  }
  return best;
}

std::optional<VolumesWatcher::VolumeInfo> VolumesWatcher::classify(const MountEntry& mount,
                                                                  std::string_view startupMount) {
  // Comes before the network test, so a home folder on a network share is not taken for a volume
  // either.
  if (mount.mountPoint == "/" || mount.mountPoint == startupMount) return std::nullopt;
  const bool network = is_network(mount.fsType);
  // A network share skips the folder test: nfs at /srv/data counts, while ext4 there does not. A
  // local drive needs a name after the folder, so /mnt/usb passes and /mnt/ alone does not.
  const bool browsable = network || std::ranges::any_of(kBrowsableFolders, [&](std::string_view folder) {
                           return mount.mountPoint.starts_with(folder) && mount.mountPoint.size() > folder.size();
                         });
  if (!browsable) return std::nullopt;
  return VolumeInfo{mount.mountPoint, network};
}

void VolumesWatcher::start() {
  std::weak_ptr<int> alive = alive_;
  table_ = p_.mounts->start(*p_.main, [this, alive](MountChange change) {
    if (alive.lock()) changed(change);
  });
  // Must follow the table and precede the first mounted() call, since classify() compares against
  // startup_.
  startup_ = mountHolding(table_, p_.home);
  QObject::connect(&settings_, &AppSettings::settingsChanged, context_.get(), [this] {
    // Walks a copy, so the loop stays valid should anything called from mounted() lead to a change
    // of table_.
    for (const auto& m : std::vector<MountEntry>(table_)) mounted(m);
  });
  for (const auto& m : std::vector<MountEntry>(table_)) mounted(m);
}

void VolumesWatcher::changed(const MountChange& change) {
  // Every mount point, volumes' too: a drive's mount point may be a root,
  // or lie in one or above one, and what it shows now is read again there.
  std::vector<std::string> points;
  // Removals go first, so a volume replaced at the same path within one change ends up reported
  // online, not offline.
  for (const auto& gone : change.removed) {
    std::erase_if(table_, [&](const MountEntry& m) { return m == gone; });
    if (classify(gone, startup_)) report_(gone.mountPoint, false, true);
    points.push_back(gone.mountPoint);
  }
  for (const auto& added : change.added) {
    table_.push_back(added);
    if (classify(added, startup_)) mounted(added);
    points.push_back(added.mountPoint);
  }
  // After the verdicts, which reach the Indexer first: it leaves out the
  // drives they leave out.
  if (!points.empty() && mounts_) mounts_(std::move(points));
}

void VolumesWatcher::mounted(const MountEntry& mount) {
  const auto info = classify(mount, startup_);
  if (!info) return;
  const bool enabled = info->isNetwork ? settings_.indexNetwork() : settings_.indexExternal();
  // A kind that is switched off wins over a remembered yes, and nothing is asked about it.
  if (!enabled) return report_(info->path, true, false);
  const std::string key = choiceKey(mount);
  const auto answer = choice(key);
  if (answer == "yes") return report_(info->path, true, true);
  // Reported as left out before the question, so the drive is not indexed while the user has yet
  // to answer.
  report_(info->path, true, false);
  // The key enters asked_ only when the answer is not no. The insertion fails for a key already
  // there, which stops the repeated calls after settings changes from asking again.
  if (answer == "no" || !asked_.insert(key).second) return;
  std::weak_ptr<int> alive = alive_;
  // The mount, info and key are captured by value, because the table entry may be gone by the time
  // the task runs.
  p_.main->post([this, alive, mount, info = *info, key] {
    if (alive.lock()) ask(mount, info, key);
  });
}

// Reads the used space off the main thread and asks once it is known, or
// after the timeout with none.
void VolumesWatcher::ask(const MountEntry& mount, const VolumeInfo& info, const std::string& key) {
  std::weak_ptr<int> alive = alive_;
  // Shared by the copies of show given to the worker and to the timer: the first to run sets the
  // flag and asks, the other returns.
  auto once = std::make_shared<std::atomic<bool>>(false);
  auto show = [this, alive, once, mount, info, key](uint64_t used) {
    if (once->exchange(true)) return;
    if (!alive.lock()) return;
    // SI units count in thousands, so 1500000 bytes read as 1.5 MB in an English locale.
    const QString size = QLocale().formattedDataSize(static_cast<qint64>(used), 1, QLocale::DataSizeSIFormat);
    // The question names the drive by the last part of its path: /media/ann/USB gives USB.
    const QString name = QString::fromStdString(std::filesystem::path(info.path).filename().string());
    p_.question->ask(name, size, [this, alive, info, key](VolumeAnswer answer) {
      if (!alive.lock()) return;
      // Any answer besides these two stores nothing: the drive stays out, and asked_ holds back
      // the question until the next run. kNever needs no report, as mounted() already gave the
      // drive as left out.
      if (answer == VolumeAnswer::kSearch) {
        remember(key, "yes");
        report_(info.path, true, true);
      } else if (answer == VolumeAnswer::kNever) {
        remember(key, "no");
      }
    });
  };
  Executor* main = p_.main;
  p_.offMain([used_bytes = p_.usedBytes, path = info.path, main, show] {
    // A size that cannot be read becomes 0, the same as after the timeout, so the question is
    // still asked.
    const uint64_t used = used_bytes(path).value_or(0);
    main->post([show, used] { show(used); });
  });
  p_.main->postAfter(p_.sizeTimeout, [show] { show(0); });
}

// The prefix keeps UUID keys apart from mount paths, which begin with a slash.
std::string VolumesWatcher::choiceKey(const MountEntry& mount) const {
  if (auto uuid = p_.uuid(mount)) return "uuid:" + *uuid;
  return mount.mountPoint;
}

std::optional<std::string> VolumesWatcher::choice(const std::string& key) const {
  const auto map = settings_.store().textMap(defaults_key::kExternalVolumeChoices);
  if (!map) return std::nullopt;
  auto it = map->find(key);
  return it == map->end() ? std::nullopt : std::optional(it->second);
}

void VolumesWatcher::remember(const std::string& key, const std::string& value) {
  // Reads the whole map and writes it back with one entry changed, so the answers for other drives
  // are kept.
  TextMap map = settings_.store().textMap(defaults_key::kExternalVolumeChoices).value_or(TextMap());
  map[key] = value;
  // A failed save is reported by the store; the answer holds for this run.
  (void)settings_.store().setTextMap(defaults_key::kExternalVolumeChoices, map);
}

}  // namespace ferrow::app
