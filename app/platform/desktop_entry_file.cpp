/*
 * Parses a desktop entry from bytes already read under the size cap, so GLib only sees memory and
 * never opens the path itself; the icon lookup builds on the same load.
 */
#include "app/platform/desktop_entry_file.h"

#include "app/platform/regular_file.h"

namespace ferrow::app {

KeyFilePtr load_desktop_entry(const std::string& path) {
  const auto text = read_small_regular_file(path, kMaxDesktopEntryBytes);
  if (!text) return nullptr;
  KeyFilePtr keys(g_key_file_new());
  if (!g_key_file_load_from_data(keys.get(), text->data(), text->size(), G_KEY_FILE_NONE, nullptr)) return nullptr;
  return keys;
}

std::optional<std::string> desktop_entry_icon(const std::string& path) {
  const auto keys = load_desktop_entry(path);
  if (!keys) return std::nullopt;
  char* icon = g_key_file_get_string(keys.get(), G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_ICON, nullptr);
  if (!icon) return std::nullopt;
  // Copied so that GLib's string can be freed before either return below.
  std::string out(icon);
  g_free(icon);
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace ferrow::app
