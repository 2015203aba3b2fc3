// The user's settings, as the settings window edits them and the rest of the
// application reads them. Main thread only.
//
// Read from the store once, at creation, with strict types: a stored value
// of the wrong type (a text where a list belongs, "20" for the CPU target, a
// key code outside 32 bits) gives the default. Nothing is written at
// creation, so a default such as the roots is worked out anew at each launch
// until the user changes it. From then on memory is the truth: every setter
// stores the value, writes it to the store (whose failures it reports
// itself) and then, synchronously, emits the setting's own signal and
// settingsChanged(). Every write counts, also of the value already held.
// Folders (roots, excluded paths) are kept normalised (exclude::
// normalize_path), whatever spelling the store or the caller gave; the store
// is rewritten only by a setter.
#pragma once

#include <QObject>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/platform/defaults_store.h"
#include "app/shell/settings_snapshot.h"
#include "platform/fs.h"

namespace ferrow::app {

// Keys that other parts of the application keep in the same store, through
// AppSettings::store(), with no signal.
namespace defaults_key {
inline constexpr std::string_view kOnboardingDone = "onboardingDone";                // boolean
inline constexpr std::string_view kExternalVolumeChoices = "externalVolumeChoices";  // text map
inline constexpr std::string_view kSpotlightLastState = "spotlightLastState";        // boolean map
inline constexpr std::string_view kSpotlightPriorState = "spotlightPriorState";      // boolean map
}  // namespace defaults_key

class AppSettings final : public QObject {
  Q_OBJECT

 public:
  // Reads every setting from `store`, which must outlive this object.
  explicit AppSettings(DefaultsStore& store, QObject* parent = nullptr);

  // The application's settings over FileDefaultsStore::defaultPath(),
  // created on first use and kept for the life of the process.
  static AppSettings& shared();

  // The store itself, for the other keys (defaults_key).
  DefaultsStore& store() const { return store_; }

  // The home folder, then the cloud-drive folder when it is there now.
  static std::vector<std::string> defaultRoots(const platform::FileSystem& fs = platform::real_fs());

  const std::vector<std::string>& roots() const { return roots_; }
  const std::vector<std::string>& excludedPaths() const { return excludedPaths_; }
  const std::string& excludedExtensions() const { return excludedExtensions_; }  // as typed
  bool includeHidden() const { return includeHidden_; }
  bool indexExternal() const { return indexExternal_; }
  bool indexNetwork() const { return indexNetwork_; }
  double cpuTarget() const { return cpuTarget_; }  // percent
  bool powerAdapterOnly() const { return powerAdapterOnly_; }
  bool idleOnly() const { return idleOnly_; }
  bool keepInMenuBar() const { return keepInMenuBar_; }
  bool finderFind() const { return finderFind_; }
  uint32_t hotKeyCode() const { return hotKeyCode_; }
  uint32_t hotKeyModifiers() const { return hotKeyModifiers_; }

  void setRoots(std::vector<std::string> value);
  void setExcludedPaths(std::vector<std::string> value);
  void setExcludedExtensions(std::string value);
  void setIncludeHidden(bool value);
  void setIndexExternal(bool value);
  void setIndexNetwork(bool value);
  void setCpuTarget(double value);
  void setPowerAdapterOnly(bool value);
  void setIdleOnly(bool value);
  void setKeepInMenuBar(bool value);  // emits keepInMenuBarChanged only
  void setFinderFind(bool value);
  void setHotKeyCode(uint32_t value);
  void setHotKeyModifiers(uint32_t value);

  // The indexing part of the current values.
  SettingsSnapshot snapshot() const;

 signals:
  void rootsChanged(const std::vector<std::string>& roots);
  void excludedPathsChanged(const std::vector<std::string>& excludedPaths);
  void excludedExtensionsChanged(const std::string& excludedExtensions);
  void includeHiddenChanged(bool includeHidden);
  void indexExternalChanged(bool indexExternal);
  void indexNetworkChanged(bool indexNetwork);
  void cpuTargetChanged(double cpuTarget);
  void powerAdapterOnlyChanged(bool powerAdapterOnly);
  void idleOnlyChanged(bool idleOnly);
  void keepInMenuBarChanged(bool keepInMenuBar);
  void finderFindChanged(bool finderFind);
  void hotKeyCodeChanged(uint32_t hotKeyCode);
  void hotKeyModifiersChanged(uint32_t hotKeyModifiers);
  // The application's "FerrowSettingsChanged": after every write of a
  // setting but keepInMenuBar, once per write, after the setting's signal.
  void settingsChanged();

 private:
  enum class Announce { kYes, kNo };
  template <class T, class Signal>
  void write(T& field, T value, std::string_view key, Signal changed, Announce announce = Announce::kYes);

  DefaultsStore& store_;
  std::vector<std::string> roots_;
  std::vector<std::string> excludedPaths_;
  std::string excludedExtensions_;
  bool includeHidden_ = false;
  bool indexExternal_ = false;
  bool indexNetwork_ = false;
  double cpuTarget_ = 10.0;
  bool powerAdapterOnly_ = true;
  bool idleOnly_ = false;
  bool keepInMenuBar_ = true;
  bool finderFind_ = false;
  // Ctrl+Alt+Space: Alt+Space is the window menu on the usual X11 desktops
  // (GNOME, Xfce, openbox) and KDE's own launcher, so it is refused there.
  uint32_t hotKeyCode_ = 49;           // the space bar
  uint32_t hotKeyModifiers_ = 0x1800;  // Ctrl and Alt
};

}  // namespace ferrow::app
