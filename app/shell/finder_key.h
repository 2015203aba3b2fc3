// The file manager's Find key: while a file manager is the active window and
// the user chose so (the finderFind setting), its Ctrl+F opens the launcher
// instead. In every other application, this one included, Ctrl+F keeps its
// own meaning. Without a window manager that names the active window, or
// under Wayland, the key is never registered.
//
// Main thread only.
#pragma once

#include <functional>
#include <string_view>

#include "app/platform/active_window.h"
#include "app/shell/hot_key.h"

namespace ferrow::app {

// Whether a WM_CLASS class is one of the file managers, matched exactly.
bool isFileManagerClass(std::string_view wm_class);

class FinderKey {
 public:
  struct Hooks {
    std::function<bool()> enabled;          // the finderFind setting
    std::function<void(uint32_t)> show;     // shows the launcher, with the press's X time
  };

  // The file manager's own Find: Ctrl and the F key.
  static constexpr HotKeyConfig kFind{3, kControlKeyMask};

  // `key` (id 2) and `active` outlive this object.
  FinderKey(HotKey& key, ActiveWindow& active, Hooks hooks);
  // Stops following the active window.
  ~FinderKey();
  FinderKey(const FinderKey&) = delete;
  FinderKey& operator=(const FinderKey&) = delete;

  // Once at launch: the key's action, the observation of the active window,
  // and a first update().
  void start();
  // On every change of the active window and of the settings: registers the
  // key while a file manager is in front and the setting is on, else
  // unregisters it.
  void update();

 private:
  HotKey& key_;
  ActiveWindow& active_;
  Hooks hooks_;
};

}  // namespace ferrow::app
