// Desktop entries (the .desktop files of the freedesktop.org Desktop Entry
// Specification): how this platform lists installed applications. Only what
// the catalogue needs is read. Pure functions apart from messages_locale,
// which reads the environment; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ferrow::apps {

struct DesktopEntry {
  std::string name;  // Name in the user's language
  // Candidates for alternative names, in order: the untranslated Name, the
  // GenericName, the file name of the Exec program; each when present.
  std::vector<std::string> other_names;
  bool hidden = false;  // NoDisplay=true or Hidden=true
};

// The [Desktop Entry] group of `text` (valid UTF-8) when it says
// Type=Application and has a Name; nothing otherwise. `locale` is a POSIX
// locale name ("de_AT.UTF-8@euro"); Name[de_AT], then Name[de], then Name.
std::optional<DesktopEntry> parse_desktop_entry(std::string_view text, std::string_view locale);

// The locale of messages: the first of LC_ALL, LC_MESSAGES and LANG that is
// set and not empty; empty when none is.
std::string messages_locale();

}  // namespace ferrow::apps
