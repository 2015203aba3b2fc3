/*
 * Holds the user's settings in memory over a DefaultsStore: the constructor reads them once, and
 * from then on the fields are what the program reads. Each setter goes through write(), which
 * changes the field, stores it and then signals the change, first for that one setting and then,
 * except for keepInMenuBar, for the settings as a whole. snapshot() gathers the values that
 * indexing needs into one object for the indexer.
 */
#include "app/shell/app_settings.h"

#include <memory>

#include <limits>

#include "app/platform/environment.h"
#include "app/shell/folder_access.h"
#include "exclude.h"

namespace ferrow::app {

namespace {

// A number outside the range counts as absent instead of wrapping: a stored -1 gives the fallback,
// where a bare cast would give 4294967295.
uint32_t readUint32(const DefaultsStore& store, std::string_view key, uint32_t fallback) {
  const auto value = store.integer(key);
  if (!value || *value < 0 || *value > std::numeric_limits<uint32_t>::max()) return fallback;
  return static_cast<uint32_t>(*value);
}

// The stored form of each kind of setting. Not checked: the store reports
// its own failures, and the value in memory stands either way.
void put(DefaultsStore& s, std::string_view key, const std::vector<std::string>& v) { (void)s.setTexts(key, v); }
// The field's type picks the overload. A string literal passed here would choose the bool one, as
// a pointer converts to bool ahead of std::string.
void put(DefaultsStore& s, std::string_view key, const std::string& v) { (void)s.setText(key, v); }
void put(DefaultsStore& s, std::string_view key, bool v) { (void)s.setBool(key, v); }
void put(DefaultsStore& s, std::string_view key, double v) { (void)s.setDouble(key, v); }
void put(DefaultsStore& s, std::string_view key, uint32_t v) { (void)s.setInt(key, v); }

// Folders as walks and events name them; the stored spelling may be looser.
std::vector<std::string> normalized(std::vector<std::string> paths) {
  // Order and length stay as they were; entries that become equal are not merged.
  for (auto& path : paths) path = exclude::normalize_path(path);
  return paths;
}

}  // namespace

// The members start at their defaults (the header); a stored value of the
// right type replaces one.
AppSettings::AppSettings(DefaultsStore& store, QObject* parent) : QObject(parent), store_(store) {
  // Only a list that cannot be read brings in the defaults; a stored empty list stays empty. The
  // defaults are not written back, so they are worked out again at each start until setRoots()
  // stores a list.
  auto roots = store.texts("roots");
  roots_ = normalized(roots ? std::move(*roots) : defaultRoots());
  excludedPaths_ = normalized(store.texts("excludedPaths").value_or(excludedPaths_));
  excludedExtensions_ = store.text("excludedExtensions").value_or(excludedExtensions_);
  includeHidden_ = store.boolean("includeHidden").value_or(includeHidden_);
  indexExternal_ = store.boolean("indexExternal").value_or(indexExternal_);
  indexNetwork_ = store.boolean("indexNetwork").value_or(indexNetwork_);
  cpuTarget_ = store.number("cpuTarget").value_or(cpuTarget_);
  powerAdapterOnly_ = store.boolean("powerAdapterOnly").value_or(powerAdapterOnly_);
  idleOnly_ = store.boolean("idleOnly").value_or(idleOnly_);
  keepInMenuBar_ = store.boolean("keepInMenuBar").value_or(keepInMenuBar_);
  finderFind_ = store.boolean("finderFind").value_or(finderFind_);
  hotKeyCode_ = readUint32(store, "hotKeyCode", hotKeyCode_);
  hotKeyModifiers_ = readUint32(store, "hotKeyModifiers", hotKeyModifiers_);
}

AppSettings& AppSettings::shared() {
  // Never destroyed, like the settings workers: a background read of the
  // desktop indexer's state may still write through the store while the
  // process ends, after static destructors have begun.
  static FileDefaultsStore* const store =
      std::make_unique<FileDefaultsStore>(FileDefaultsStore::defaultPath()).release();
  // The settings keep a reference to the store, so the store has to exist first and live at least
  // as long.
  static AppSettings* const settings = std::make_unique<AppSettings>(*store).release();
  return *settings;
}

// The home folder comes first, the cloud folder only when it is found. The paths are returned as
// they are; the constructor normalizes them.
std::vector<std::string> AppSettings::defaultRoots(const platform::FileSystem& fs) {
  std::vector<std::string> roots{Environment().home()};
  if (auto drive = ICloudDrive::pathIfPresent(fs)) roots.push_back(*drive);
  return roots;
}

// The new value is not compared with the old one, so writing the same value still stores and
// signals it. AppDelegate relies on this to register a shortcut again when the user chooses the
// one already set. It relies on the signal order too: the hot-key signal sets a flag that its
// settingsChanged handler then reads and clears.
template <class T, class Signal>
void AppSettings::write(T& field, T value, std::string_view key, Signal changed, Announce announce) {
  // The field changes before any signal, so a slot that calls a getter or snapshot() sees the new
  // value.
  field = std::move(value);
  put(store_, key, field);
  emit(this->*changed)(field);
  if (announce == Announce::kYes) emit settingsChanged();
}

// Normalized before write(), so memory, the store and the signal carry the same spelling.
void AppSettings::setRoots(std::vector<std::string> v) {
  write(roots_, normalized(std::move(v)), "roots", &AppSettings::rootsChanged);
}
void AppSettings::setExcludedPaths(std::vector<std::string> v) {
  write(excludedPaths_, normalized(std::move(v)), "excludedPaths", &AppSettings::excludedPathsChanged);
}
// Kept and stored as the text given; snapshot() does the parsing.
void AppSettings::setExcludedExtensions(std::string v) {
  write(excludedExtensions_, std::move(v), "excludedExtensions", &AppSettings::excludedExtensionsChanged);
}
void AppSettings::setIncludeHidden(bool v) { write(includeHidden_, v, "includeHidden", &AppSettings::includeHiddenChanged); }
void AppSettings::setIndexExternal(bool v) { write(indexExternal_, v, "indexExternal", &AppSettings::indexExternalChanged); }
void AppSettings::setIndexNetwork(bool v) { write(indexNetwork_, v, "indexNetwork", &AppSettings::indexNetworkChanged); }
void AppSettings::setCpuTarget(double v) { write(cpuTarget_, v, "cpuTarget", &AppSettings::cpuTargetChanged); }
void AppSettings::setPowerAdapterOnly(bool v) {
  write(powerAdapterOnly_, v, "powerAdapterOnly", &AppSettings::powerAdapterOnlyChanged);
}
void AppSettings::setIdleOnly(bool v) { write(idleOnly_, v, "idleOnly", &AppSettings::idleOnlyChanged); }
void AppSettings::setKeepInMenuBar(bool v) {
  // Read only when the user quits; changing it changes nothing else.
  write(keepInMenuBar_, v, "keepInMenuBar", &AppSettings::keepInMenuBarChanged, Announce::kNo);
}
// Not part of the snapshot, yet announced: AppDelegate updates its finder key on settingsChanged.
void AppSettings::setFinderFind(bool v) { write(finderFind_, v, "finderFind", &AppSettings::finderFindChanged); }
void AppSettings::setHotKeyCode(uint32_t v) { write(hotKeyCode_, v, "hotKeyCode", &AppSettings::hotKeyCodeChanged); }
void AppSettings::setHotKeyModifiers(uint32_t v) {
  write(hotKeyModifiers_, v, "hotKeyModifiers", &AppSettings::hotKeyModifiersChanged);
}

// Leaves out keepInMenuBar, finderFind and the hot key, which AppDelegate reads from the settings
// directly. A new setting that indexing depends on must be added here, or the indexer is never
// told of it.
SettingsSnapshot AppSettings::snapshot() const {
  return {
      .roots = roots_,
      .excludedPaths = excludedPaths_,
      .excludedExtensions = SettingsSnapshot::parseExtensions(excludedExtensions_),
      .includeHidden = includeHidden_,
      .indexExternal = indexExternal_,
      .indexNetwork = indexNetwork_,
      .cpuTarget = SettingsSnapshot::roundPercent(cpuTarget_),
      .powerAdapterOnly = powerAdapterOnly_,
      .idleOnly = idleOnly_,
  };
}

}  // namespace ferrow::app
