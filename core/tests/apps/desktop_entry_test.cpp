/*
 * Feeds desktop entry text straight to parse_desktop_entry with an explicit locale and checks the
 * name, the other names and the hidden flag, or that the text is refused. The locale is a
 * parameter there, so just the last test, for messages_locale, has to change the environment.
 */
#include "apps/desktop_entry.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace ferrow::apps {
namespace {

// The raw string passes "\s" on as two characters, which the parser turns into a space: the quoted
// program path therefore ends in "my files".
const char* kFiles = R"(# a comment
[Desktop Entry]
Type=Application
Name=Files
Name[de]=Dateien
Name[de_AT]=Dateien (AT)
Name[pt_BR]=Arquivos
Name[fr]=   
GenericName=File Manager
GenericName[de]=Dateimanager
Exec="/opt/My Files/bin/my\sfiles" --new-window %U

[Desktop Action new]
Name=New Window
NoDisplay=true
)";

// The encoding and modifier are cut off the locale, then language with country is tried, then the
// language, then the plain key. Each key falls back by itself: de_AT has its own Name but takes
// GenericName[de]. Another country's translation is not used, so pt_PT gets "Files".
TEST(DesktopEntry, NameInTheUsersLanguage) {
  struct Case {
    const char* locale;
    const char* name;
    const char* generic;
  } cases[] = {
      {"de_AT.UTF-8@euro", "Dateien (AT)", "Dateimanager"},
      {"de_DE.UTF-8", "Dateien", "Dateimanager"},
      {"de", "Dateien", "Dateimanager"},
      {"pt_BR", "Arquivos", "File Manager"},
      {"pt_PT", "Files", "File Manager"},
      {"fr_FR", "Files", "File Manager"},  // a blank translation is none
      {"C", "Files", "File Manager"},
      {"", "Files", "File Manager"},
  };
  for (const Case& c : cases) {
    auto entry = parse_desktop_entry(kFiles, c.locale);
    ASSERT_TRUE(entry.has_value()) << c.locale;
    EXPECT_EQ(entry->name, c.name) << c.locale;
    // The untranslated name, the generic name, the program's file name.
    std::vector<std::string> others = {"Files", c.generic, "my files"};
    EXPECT_EQ(entry->other_names, others) << c.locale;
    EXPECT_FALSE(entry->hidden);  // NoDisplay of another group does not count
  }
}

// A hidden entry is parsed and flagged, not refused, so that the catalogue can let it mask others
// with its id. A quoted Exec is unescaped twice, as a value and as an argument: five backslashes
// and a quote become three and a quote, then one and a quote.
TEST(DesktopEntry, WhatMakesAnApplication) {
  struct Case {
    const char* what;
    std::string text;
    std::optional<std::string> name;
    bool hidden = false;
    std::vector<std::string> others = {};
  } cases[] = {
      {"minimal", "[Desktop Entry]\nType=Application\nName=App\n", "App", false, {"App"}},
      {"spaces around =, CRLF, escapes", "[Desktop Entry]\r\nType = Application\r\nName =  My\\sApp\\t\\x \r\n",
       "My App\t\\x", false, {"My App\t\\x"}},
      {"first of a repeated key", "[Desktop Entry]\nType=Application\nName=One\nName=Two\n", "One", false, {"One"}},
      {"NoDisplay", "[Desktop Entry]\nType=Application\nName=A\nNoDisplay=true\n", "A", true, {"A"}},
      {"Hidden", "[Desktop Entry]\nType=Application\nName=A\nHidden=true\n", "A", true, {"A"}},
      {"only exactly true hides", "[Desktop Entry]\nType=Application\nName=A\nNoDisplay=True\nHidden=1\n", "A",
       false, {"A"}},
      {"plain Exec", "[Desktop Entry]\nType=Application\nName=Web\nExec=/usr/bin/firefox %u\n", "Web", false,
       {"Web", "firefox"}},
      {"Exec without a path", "[Desktop Entry]\nType=Application\nName=E\nExec=  env A=1 tool\n", "E", false,
       {"E", "env"}},
      {"quoted Exec escapes", "[Desktop Entry]\nType=Application\nName=Q\nExec=\"/x/a\\\\\\\\\\\"b\" y\n", "Q",
       false, {"Q", "a\\\"b"}},
      {"a link, not an application", "[Desktop Entry]\nType=Link\nName=L\nURL=x\n", std::nullopt},
      {"no type", "[Desktop Entry]\nName=N\n", std::nullopt},
      {"no name", "[Desktop Entry]\nType=Application\nExec=x\n", std::nullopt},
      {"blank name", "[Desktop Entry]\nType=Application\nName= \n", std::nullopt},
      {"keys of another group", "[Other]\nType=Application\nName=X\n", std::nullopt},
      {"group ends at the next", "[Desktop Entry]\nType=Application\n[Other]\nName=X\n", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const Case& c : cases) {
    auto entry = parse_desktop_entry(c.text, "");
    ASSERT_EQ(entry.has_value(), c.name.has_value()) << c.what;
    if (!entry) continue;
    EXPECT_EQ(entry->name, *c.name) << c.what;
    EXPECT_EQ(entry->hidden, c.hidden) << c.what;
    EXPECT_EQ(entry->other_names, c.others) << c.what;
  }
}

TEST(DesktopEntry, MessagesLocaleFromTheEnvironment) {
  testing::ScopedEnv all("LC_ALL", "");
  testing::ScopedEnv messages("LC_MESSAGES", "fr_CA.UTF-8");
  testing::ScopedEnv lang("LANG", "de_DE.UTF-8");
  EXPECT_EQ(messages_locale(), "fr_CA.UTF-8");  // an empty LC_ALL does not count
  {
    testing::ScopedEnv set_all("LC_ALL", "pt_BR");
    EXPECT_EQ(messages_locale(), "pt_BR");
  }
  // LC_ALL is empty again once the block above ends; if "pt_BR" were still set it would win here.
  // With LC_MESSAGES gone too, LANG is the last one consulted.
  testing::ScopedEnv no_messages("LC_MESSAGES", nullptr);
  EXPECT_EQ(messages_locale(), "de_DE.UTF-8");
  testing::ScopedEnv no_lang("LANG", nullptr);
  EXPECT_EQ(messages_locale(), "");
}

}  // namespace
}  // namespace ferrow::apps
