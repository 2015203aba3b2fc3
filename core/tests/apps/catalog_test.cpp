/*
 * Builds bundles and desktop entries as real files below a temporary folder, runs
 * Catalog::discover over them and compares the resulting apps by relative path, so names,
 * identifiers and duplicates are checked from file to catalogue. The fixture clears the locale
 * variables first, because the language picks the names of desktop entries. The search tests need
 * no files: they fill Catalog::apps by hand and compare the order and kind of the hits. The
 * remaining test covers the folder list that discovery falls back on when it is given none.
 */
#include "apps/catalog.h"

#include <gtest/gtest.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>

#include "support/temp_dir.h"

namespace ferrow::apps {
namespace {

using rank::MatchKind;

// An Info.plist of string keys and, for "LSBackgroundOnly", any value written
// as given (a raw XML element).
std::string xml_plist(const std::map<std::string, std::string>& strings, const std::string& background = "") {
  // Keys and values are pasted in without XML escaping, so they must not hold "&" or "<". An empty
  // background leaves LSBackgroundOnly out.
  std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>";
  for (const auto& [k, v] : strings) s += "<key>" + k + "</key><string>" + v + "</string>";
  if (!background.empty()) s += "<key>LSBackgroundOnly</key>" + background;
  return s + "</dict></plist>";
}

// The dictionary takes over each string node, so plist_free(dict) releases them too, while the
// output buffer has to be freed separately. The copy needs len because a binary list holds zero
// bytes, where a C string would end.
std::string binary_plist(const std::map<std::string, std::string>& strings) {
  plist_t dict = plist_new_dict();
  for (const auto& [k, v] : strings) plist_dict_set_item(dict, k.c_str(), plist_new_string(v.c_str()));
  char* out = nullptr;
  uint32_t len = 0;
  plist_to_bin(dict, &out, &len);
  std::string bytes(out, len);
  std::free(out);
  plist_free(dict);
  return bytes;
}

std::string entry(const std::string& keys) { return "[Desktop Entry]\nType=Application\n" + keys; }

class CatalogTest : public ::testing::Test {
 protected:
  std::string bundle(const std::string& rel, const std::string& info) {
    tmp.mkdir(rel + "/Contents");
    return tmp.write(rel + "/Contents/Info.plist", info);
  }

  // The catalogue's apps by path below the temporary folder.
  std::map<std::string, App> discover(const std::vector<std::string>& folders) {
    std::map<std::string, App> by_path;
    Discovery d = Catalog::discover(folders);
    EXPECT_GE(d.ms, 0.0);
    for (App& app : d.catalog.apps) {
      if (!app.path.starts_with(tmp.path() + "/")) continue;  // the machine's own applications
      // The relative path must be taken before the next line moves the app away. A path listed
      // twice makes emplace return false and fails the test, instead of vanishing in the map.
      std::string rel = app.path.substr(tmp.path().size() + 1);
      EXPECT_TRUE(by_path.emplace(rel, std::move(app)).second) << rel;
    }
    return by_path;
  }

  testing::TempDir tmp;
  testing::ScopedEnv lc_all{"LC_ALL", nullptr};
  testing::ScopedEnv lc_messages{"LC_MESSAGES", nullptr};
  testing::ScopedEnv lang{"LANG", nullptr};
};

// An app's own name is its folder name without the last extension, so Foo.Bar.app gives Foo.Bar.
// Names from the property list become alternatives unless they are blank, equal the own name or
// repeat each other: Atlas keeps just "Atlas Map Viewer", and Same lists "Twice" once. An empty
// identifier stays an empty string, while a missing one is nullopt.
TEST_F(CatalogTest, BundlesAndTheirPropertyLists) {
  bundle("apps/Atlas.app", xml_plist({{"CFBundleDisplayName", "Atlas Map Viewer"},
                                      {"CFBundleName", "Atlas"},
                                      {"CFBundleIdentifier", "com.example.atlas"}}));
  bundle("apps/Beta.app", binary_plist({{"CFBundleName", "Beta Tool"}, {"CFBundleIdentifier", ""}}));
  // This one is in the old text format. "Gamma " keeps its trailing space and therefore counts as
  // different from the own name.
  bundle("apps/Gamma.app",
         "{ CFBundleDisplayName = \"  \"; CFBundleName = \"Gamma \"; CFBundleIdentifier = g; }");
  bundle("apps/Same.app", xml_plist({{"CFBundleDisplayName", "Twice"}, {"CFBundleName", "Twice"}}));
  bundle("apps/Foo.Bar.app", "not a property list");
  tmp.mkdir("apps/NoPlist.app");
  // Later bundles with an identifier already taken are left out.
  bundle("apps/sub/Atlas Copy.app", xml_plist({{"CFBundleIdentifier", "com.example.atlas"}}));

  auto apps = discover({tmp.join("apps")});
  std::map<std::string, App> expected = {
      {"apps/Atlas.app", {"Atlas", tmp.join("apps/Atlas.app"), {"Atlas Map Viewer"}, "com.example.atlas"}},
      {"apps/Beta.app", {"Beta", tmp.join("apps/Beta.app"), {"Beta Tool"}, ""}},
      {"apps/Gamma.app", {"Gamma", tmp.join("apps/Gamma.app"), {"Gamma "}, "g"}},
      {"apps/Same.app", {"Same", tmp.join("apps/Same.app"), {"Twice"}, std::nullopt}},
      {"apps/Foo.Bar.app", {"Foo.Bar", tmp.join("apps/Foo.Bar.app"), {}, std::nullopt}},
      {"apps/NoPlist.app", {"NoPlist", tmp.join("apps/NoPlist.app"), {}, std::nullopt}},
  };
  EXPECT_EQ(apps, expected);
}

// Of these values, the boolean true and the exact strings YES and 1 keep a bundle out. The integer
// 1 does not, since parse_plist gives integers no value.
TEST_F(CatalogTest, BackgroundOnlyBundles) {
  struct Case {
    const char* name;
    std::string value;  // the XML element of LSBackgroundOnly
    bool listed;
  } cases[] = {
      {"True", "<true/>", false},
      {"Yes", "<string>YES</string>", false},
      {"One", "<string>1</string>", false},
      {"False", "<false/>", true},
      {"LowerYes", "<string>yes</string>", true},
      {"TrueText", "<string>true</string>", true},
      {"Integer", "<integer>1</integer>", true},
  };
  for (const Case& c : cases) bundle(std::string("apps/") + c.name + ".app", xml_plist({}, c.value));
  // A background-only bundle takes no identifier: the later one keeps it.
  bundle("apps/a/Helper.app", xml_plist({{"CFBundleIdentifier", "com.example.x"}}, "<true/>"));
  // Folders are walked in byte order, so a/Helper.app is met first. Had it claimed com.example.x,
  // this bundle would be dropped as a duplicate.
  bundle("apps/b/Visible.app", xml_plist({{"CFBundleIdentifier", "com.example.x"}}));

  auto apps = discover({tmp.join("apps")});
  for (const Case& c : cases) {
    EXPECT_EQ(apps.count(std::string("apps/") + c.name + ".app"), c.listed ? 1u : 0u) << c.name;
  }
  EXPECT_EQ(apps.count("apps/a/Helper.app"), 0u);
  EXPECT_EQ(apps.at("apps/b/Visible.app").bundle_id, "com.example.x");
}

TEST_F(CatalogTest, UnreadablePropertyListsCountAsNone) {
  std::string info = xml_plist({{"CFBundleName", "Named"}, {"CFBundleIdentifier", "com.example.n"}});
  // Big, Fifo, Linked (a link, never followed) and Folder have no properties.
  bundle("apps/Big.app",
         xml_plist({{"CFBundleName", "Big"}, {"Padding", std::string(kMaxInfoFileBytes, 'x')}}));
  tmp.mkdir("apps/Fifo.app/Contents");
  // Opening a FIFO for reading normally blocks until a writer comes, so discovery must not open
  // this one that way or the test would hang.
  ASSERT_EQ(::mkfifo(tmp.join("apps/Fifo.app/Contents/Info.plist").c_str(), 0600), 0);
  tmp.mkdir("apps/Linked.app/Contents");
  std::string target = tmp.write("elsewhere/Info.plist", info);
  ASSERT_EQ(::symlink(target.c_str(), tmp.join("apps/Linked.app/Contents/Info.plist").c_str()), 0);
  tmp.mkdir("apps/Folder.app/Contents/Info.plist");
  // The markup around the padding takes 178 bytes, so this file ends 122 bytes below
  // kMaxInfoFileBytes, whereas the padding of Big.app alone already fills the cap.
  bundle("apps/Fits.app", xml_plist({{"CFBundleIdentifier", "com.example.fits"},
                                     {"Padding", std::string(kMaxInfoFileBytes - 300, 'x')}}));

  auto apps = discover({tmp.join("apps")});
  for (const char* rel : {"apps/Big.app", "apps/Fifo.app", "apps/Linked.app", "apps/Folder.app"}) {
    ASSERT_EQ(apps.count(rel), 1u) << rel;
    EXPECT_TRUE(apps.at(rel).names.empty()) << rel;
    EXPECT_EQ(apps.at(rel).bundle_id, std::nullopt) << rel;
  }
  EXPECT_EQ(apps.at("apps/Fits.app").bundle_id, "com.example.fits");  // just under the cap
}

// X.app is reachable through both apps and apps/sub, and the missing folder must not stop the
// rest. The catalogue is read directly because the map in the discover helper would lose the
// order: Y.app precedes sub since "Y" sorts before "s" in bytes.
TEST_F(CatalogTest, OverlappingFoldersListABundleOnce) {
  bundle("apps/sub/X.app", xml_plist({}));
  tmp.mkdir("apps/Y.app");
  Discovery d = Catalog::discover({tmp.join("apps"), tmp.join("apps/sub"), tmp.join("missing")});
  std::vector<std::string> paths;
  for (const App& app : d.catalog.apps) paths.push_back(app.path);
  EXPECT_EQ(paths, (std::vector<std::string>{tmp.join("apps/Y.app"), tmp.join("apps/sub/X.app")}));
}

TEST_F(CatalogTest, DesktopEntries) {
  testing::ScopedEnv german("LANG", "de_DE.UTF-8");
  std::string user = tmp.mkdir("home/.local/share/applications");
  std::string system = tmp.mkdir("usr/share/applications");
  tmp.write("home/.local/share/applications/web.desktop", entry("Name=My Web\nExec=/usr/bin/web %u\n"));
  tmp.write("usr/share/applications/web.desktop", entry("Name=Web\n"));
  tmp.write("home/.local/share/applications/gone.desktop", entry("Name=Gone\nHidden=true\n"));
  tmp.write("usr/share/applications/gone.desktop", entry("Name=Gone\n"));
  tmp.write("usr/share/applications/quiet.desktop", entry("Name=Quiet\nNoDisplay=true\n"));
  tmp.write("usr/share/applications/kde/term.desktop",
            entry("Name=Terminal\nName[de]=Konsole\nGenericName=Terminal\nGenericName[de]=Terminal\n"
                  "Exec=konsole\n"));
  tmp.write("usr/share/applications/site.desktop", "[Desktop Entry]\nType=Link\nName=Site\nURL=x\n");
  tmp.write("usr/share/applications/broken.desktop", "garbage");

  auto apps = discover({user, system});
  // An id is the path below the folder with slashes turned into dashes, hence kde-term.desktop.
  // The second "Terminal", from GenericName[de], is dropped as a repeat, but "konsole" from Exec
  // stays beside "Konsole" because the comparison heeds case.
  std::map<std::string, App> expected = {
      {"home/.local/share/applications/web.desktop",
       {"My Web", tmp.join("home/.local/share/applications/web.desktop"), {"web"}, "web.desktop"}},
      {"usr/share/applications/kde/term.desktop",
       {"Konsole",
        tmp.join("usr/share/applications/kde/term.desktop"),
        {"Terminal", "konsole"},
        "kde-term.desktop"}},
  };
  EXPECT_EQ(apps, expected);
}

// The bundle folders come first, then the data home, then the data directories. An empty variable
// counts as unset, relative paths are ignored and trailing slashes dropped: "/a:relative::/b/"
// gives /a/applications and /b/applications.
TEST(DefaultFolders, FromTheEnvironment) {
  const std::vector<std::string> bundles = {"/Applications", "/System/Applications", "~/Applications",
                                            "/System/Library/CoreServices/Applications"};
  struct Case {
    const char* data_home;
    const char* data_dirs;
    std::vector<std::string> entries;
  } cases[] = {
      {nullptr,
       nullptr,
       {"~/.local/share/applications", "/usr/local/share/applications", "/usr/share/applications"}},
      {"", "", {"~/.local/share/applications", "/usr/local/share/applications", "/usr/share/applications"}},
      {"/data/", "/a:relative::/b/", {"/data/applications", "/a/applications", "/b/applications"}},
      {"relative", "/only", {"~/.local/share/applications", "/only/applications"}},
  };
  for (const Case& c : cases) {
    testing::ScopedEnv home("XDG_DATA_HOME", c.data_home);
    testing::ScopedEnv dirs("XDG_DATA_DIRS", c.data_dirs);
    std::vector<std::string> expected = bundles;
    expected.insert(expected.end(), c.entries.begin(), c.entries.end());
    EXPECT_EQ(default_folders(), expected) << (c.data_dirs ? c.data_dirs : "(unset)");
  }
}

// HOME points into the temporary folder because discovery expands "~" from it: Home.app is found
// through ~/Applications, and mine.desktop through the default used while XDG_DATA_HOME is unset.
TEST_F(CatalogTest, NoFoldersMeansTheDefaultOnes) {
  testing::ScopedEnv home("HOME", tmp.path().c_str());
  testing::ScopedEnv data_home("XDG_DATA_HOME", nullptr);
  testing::ScopedEnv data_dirs("XDG_DATA_DIRS", tmp.join("share").c_str());
  tmp.write(".local/share/applications/mine.desktop", entry("Name=Mine\n"));
  tmp.write("share/applications/theirs.desktop", entry("Name=Theirs\n"));
  tmp.mkdir("Applications/Home.app");
  auto apps = discover({});
  // Whatever the machine has in /Applications and the like comes on top.
  for (const char* rel : {".local/share/applications/mine.desktop", "share/applications/theirs.desktop",
                          "Applications/Home.app"}) {
    EXPECT_EQ(apps.count(rel), 1u) << rel;
  }
}

// ---- search ----------------------------------------------------------------

App app(std::string name, std::string path, std::vector<std::string> names = {}) {
  return {std::move(name), std::move(path), std::move(names), std::nullopt};
}

// Reduces hits to path and kind in the order returned, so the tests fix the ranking but not the
// scores. A limit of 0 means no limit.
std::vector<std::pair<std::string, MatchKind>> search(const Catalog& catalog, std::string_view text,
                                                      size_t limit = 0) {
  std::vector<std::pair<std::string, MatchKind>> out;
  for (const AppHit& hit : catalog.search(text, limit)) out.emplace_back(hit.app->path, hit.kind);
  return out;
}

// Zeta is stored before Notes, so the order for "notes" has to come from the ranking. "kind:app"
// acts as a filter and not as text to match; alone it leaves nothing to search for, just like a
// blank query.
TEST(CatalogSearch, RanksNamesAndAlternativeNames) {
  Catalog catalog;
  catalog.apps = {
      app("Atlas", "/A/Atlas.app", {"Atlas Map Viewer"}),
      app("Zeta", "/A/Zeta.app", {"Notes"}),
      app("Notes", "/A/Notes.app"),
      app("Visual Studio Code", "/A/VSC.app", {"code"}),
      app("Codec Lab", "/A/Codec.app"),
      app("Safari", "/A/Safari.app"),
  };
  struct Case {
    const char* query;
    std::vector<std::pair<std::string, MatchKind>> hits;
  } cases[] = {
      {"atlas map viewer", {{"/A/Atlas.app", MatchKind::Exact}}},
      {"atlas", {{"/A/Atlas.app", MatchKind::Exact}}},
      // Both exact; the match through the own name scores one point less.
      {"notes", {{"/A/Notes.app", MatchKind::Exact}, {"/A/Zeta.app", MatchKind::Exact}}},
      // The alternative's better kind wins over the name's word match.
      {"code", {{"/A/VSC.app", MatchKind::Exact}, {"/A/Codec.app", MatchKind::Prefix}}},
      {"kind:app safari", {{"/A/Safari.app", MatchKind::Exact}}},
      {"kind:app", {}},
      {" \t ", {}},
      {"", {}},
      {"qqqq", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(search(catalog, c.query), c.hits) << c.query;
}

// The two Tool apps tie, so the path decides and /a comes before /b although it was added later.
// Toolbox still precedes Tooling, whose path sorts first, so the path is not what is compared
// first.
TEST(CatalogSearch, LimitAndTies) {
  Catalog catalog;
  catalog.apps = {app("Tool", "/b/Tool.app"), app("Tool", "/a/Tool.app"), app("Toolbox", "/c/Toolbox.app"),
                  app("Tooling", "/0/Tooling.app")};
  using Hits = std::vector<std::pair<std::string, MatchKind>>;
  EXPECT_EQ(search(catalog, "tool"), (Hits{{"/a/Tool.app", MatchKind::Exact},
                                           {"/b/Tool.app", MatchKind::Exact},
                                           {"/c/Toolbox.app", MatchKind::Prefix},
                                           {"/0/Tooling.app", MatchKind::Prefix}}));
  // The cut comes after the ranking: a limit of 1 gives /a/Tool.app, the second app added, and not
  // the first.
  EXPECT_EQ(search(catalog, "tool", 1), (Hits{{"/a/Tool.app", MatchKind::Exact}}));
  EXPECT_EQ(search(catalog, "tool", 3).size(), 3u);
  EXPECT_EQ(search(catalog, "tool", 10).size(), 4u);
}

}  // namespace
}  // namespace ferrow::apps
