#include "app/shell/finder_key.h"

#include <algorithm>
#include <array>

namespace ferrow::app {

bool isFileManagerClass(std::string_view wm_class) {
  static constexpr std::array<std::string_view, 7> kClasses{
      "org.gnome.Nautilus", "Nautilus", "Thunar", "dolphin", "Nemo", "Caja", "Pcmanfm"};
  return std::ranges::find(kClasses, wm_class) != kClasses.end();
}

FinderKey::FinderKey(HotKey& key, ActiveWindow& active, Hooks hooks)
    : key_(key), active_(active), hooks_(std::move(hooks)) {}

FinderKey::~FinderKey() { active_.setOnChange(nullptr); }

void FinderKey::start() {
  // Always shows, never hides: the key means "find", not "toggle".
  key_.setAction([show = hooks_.show](uint32_t x_time) {
    if (show) show(x_time);
  });
  active_.setOnChange([this] { update(); });
  update();
}

void FinderKey::update() {
  const auto wm_class = active_.activeClass();
  const bool in_front = wm_class && isFileManagerClass(*wm_class);
  if (in_front && hooks_.enabled && hooks_.enabled()) {
    key_.registerKey(kFind);  // a refusal is silent: Ctrl+F stays the file manager's
  } else {
    key_.unregister();
  }
}

}  // namespace ferrow::app
