/*
 * Checks three layers that build on each other: reading a Config from JSON, the textual path
 * helpers, and the Rules built from a Config that decide what a walk leaves out. A Config keeps
 * what the user wrote, such as "~/b" or ".TXT"; expansion, trimming and lowercasing show up once
 * Rules is constructed. HOME and XDG_DATA_HOME feed the helpers and the default rules, so tests
 * that depend on them set them before calling home() or building a Rules. Most expectations are
 * pairs, a match and a near miss, because the rules work on whole path components rather than on
 * string prefixes.
 */
#include "exclude.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/fake_fs.h"
#include "support/temp_dir.h"

namespace ferrow::exclude {
namespace {

using nlohmann::json;
using testing::ScopedEnv;

TEST(ConfigJson, ObjectFieldsDefaultAndUnknownKeysAreIgnored) {
  auto c = config_from_text(R"({"cpu_target_percent": 42, "colour": {"x": [1, null]}})");
  // ASSERT rather than EXPECT, since the lines below dereference c, which holds no value after a
  // refusal.
  ASSERT_TRUE(c) << c.error();
  Config expected;
  expected.cpu_target_percent = 42;
  EXPECT_EQ(*c, expected);
  EXPECT_EQ(config_from_text(" {} \n").value(), Config{});
}

TEST(ConfigJson, ArrayFormFillsFieldsInDeclarationOrder) {
  // A shorter array is enough: the three elements given go to roots, exclude_paths and
  // exclude_names, and the remaining fields keep their defaults, such as 10 for
  // cpu_target_percent.
  auto c = config_from_text(R"([["/r"], ["/x"], ["build"]])");
  ASSERT_TRUE(c) << c.error();
  EXPECT_EQ(c->roots, std::vector<std::string>{"/r"});
  EXPECT_EQ(c->exclude_paths, std::vector<std::string>{"/x"});
  EXPECT_EQ(c->exclude_names, std::vector<std::string>{"build"});
  EXPECT_TRUE(c->exclude_extensions.empty());
  EXPECT_EQ(c->cpu_target_percent, 10u);

  // All eight fields in order, so this row also pins the positions of the two booleans and the two
  // numbers. Reordering the fields would change the meaning of stored arrays.
  auto full = config_from_text(R"([[], [], [], ["md"], true, false, 100, 7])");
  ASSERT_TRUE(full) << full.error();
  EXPECT_TRUE(full->include_hidden);
  EXPECT_FALSE(full->use_default_exclusions);
  EXPECT_EQ(full->max_content_file_bytes, 7u);
}

TEST(ConfigJson, Refusals) {
  // Numbers must be written as plain non-negative integers: 1e2 is refused although it equals 100,
  // and so is -0. The bounds are those of the field types, so 4294967296 (2^32) and
  // 18446744073709551616 (2^64) are each one too many. A null is not taken as "use the default",
  // and one wrong element, as in ["~", 1], refuses the whole text.
  const char* bad[] = {
      R"([[], [], [], [], false, true, 10, 1, 0])",     // nine elements
      R"("roots")", "null", "3", "true",                // not an object or array
      R"({"roots": "~"})", R"({"roots": null})", R"({"roots": ["~", 1]})",
      R"({"include_hidden": null})", R"({"include_hidden": 1})",
      R"({"cpu_target_percent": -1})", R"({"cpu_target_percent": 1.5})",
      R"({"cpu_target_percent": 1e2})", R"({"cpu_target_percent": 4294967296})",
      R"({"cpu_target_percent": "10"})", R"({"max_content_file_bytes": 18446744073709551616})",
      R"({"max_content_file_bytes": -0})",
      R"({"roots": ["/a"], "roots": ["/b"]})",          // a field twice in stored text
      "\xEF\xBB\xBF{}",                                 // byte-order mark
      "{} x", "", "{",
  };
  for (const char* text : bad) {
    auto c = config_from_text(text);
    EXPECT_FALSE(c) << "accepted: " << text;
    // error() may be asked for only when there is no value, so an input accepted by mistake is
    // reported above and then skipped here.
    if (!c) {
      EXPECT_FALSE(c.error().empty());
    }
  }
  // The largest value of each number field, one below the refused ones, must pass without being
  // rounded through a floating-point type.
  auto ok = config_from_text(R"({"cpu_target_percent": 4294967295, "max_content_file_bytes": 18446744073709551615})");
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(ok->max_content_file_bytes, 18446744073709551615u);
  // An unknown key given twice is still ignored.
  EXPECT_TRUE(config_from_text(R"({"x": 1, "x": 2})"));
}

// json::parse has already merged the repeated key, keeping "/b", so config_from_json cannot see
// that there were two. The refusal of repeated fields therefore belongs to config_from_text, which
// works on the raw text.
TEST(ConfigJson, ParsedPatchKeepsTheLastOfARepeatedKey) {
  auto c = config_from_json(json::parse(R"({"roots": ["/a"], "roots": ["/b"]})"));
  ASSERT_TRUE(c);
  EXPECT_EQ(c->roots, std::vector<std::string>{"/b"});
}

TEST(ConfigJson, RoundTrip) {
  Config c;
  // Values that Rules would rewrite: "~/b" would be expanded and ".TXT" would lose its dot and its
  // case. They must come back as written, so neither conversion may normalize.
  c.roots = {"/a", "~/b"};
  c.exclude_extensions = {".TXT"};
  c.include_hidden = true;
  c.max_content_file_bytes = 1;
  auto back = config_from_json(config_to_json(c));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, c);
}

// The last dot splits the name, and there must be something on both sides of it: ".bashrc" has
// nothing before, "archive." nothing after. Only ASCII letters are lowercased, so "GZ" becomes
// "gz" while "Ä" stays.
TEST(Paths, Extension) {
  struct {
    const char* name;
    std::optional<std::string> ext;
  } cases[] = {
      {".bashrc", std::nullopt}, {"archive.", std::nullopt}, {"README", std::nullopt},
      {"photo.JPG", "jpg"},      {"a.b.tar.GZ", "gz"},      {"x.Ä", "Ä"},
  };
  for (const auto& c : cases) EXPECT_EQ(extension(c.name), c.ext) << c.name;
}

TEST(Paths, IsUnder) {
  EXPECT_TRUE(is_under("/a", "/a"));
  EXPECT_TRUE(is_under("/a/b", "/a"));
  // A plain prefix test would say yes here. The match has to end at a "/" or at the end of the
  // path.
  EXPECT_FALSE(is_under("/ab", "/a"));
  EXPECT_FALSE(is_under("/a", "/a/b"));
  // The root already ends in "/", so looking for a "/" right after the prefix would fail for it;
  // it needs its own case.
  EXPECT_TRUE(is_under("/anything/at/all", "/"));
  EXPECT_TRUE(is_under("/", "/"));
}

TEST(Paths, ExpandAndHome) {
  {
    // A null value stands for an unset variable, which falls back to "/". An empty HOME, tested
    // further down, is kept as it is.
    ScopedEnv env("HOME", nullptr);
    EXPECT_EQ(home(), "/");
    EXPECT_EQ(expand("~"), "/");
  }
  {
    ScopedEnv env("HOME", "/Users/u/");
    EXPECT_EQ(expand("~/Documents"), "/Users/u/Documents");
    // The slash after "~" is kept while the one that ends HOME is dropped, giving "/Users/u" +
    // "/". Only "~" alone or "~/" is expanded, so "~bob/x" stays a literal path.
    EXPECT_EQ(expand("~/"), "/Users/u/");
    EXPECT_EQ(expand("~"), "/Users/u");
    EXPECT_EQ(expand("~bob/x"), "~bob/x");
    EXPECT_EQ(expand(""), "");
    EXPECT_EQ(expand("/abs"), "/abs");
  }
  {
    ScopedEnv env("HOME", "/");
    // With HOME at the root, simple joining would give "//x", which would not compare equal to the
    // paths a walk produces.
    EXPECT_EQ(expand("~/x"), "/x");
  }
  {
    ScopedEnv env("HOME", "");
    EXPECT_EQ(home(), "");
  }
  {
    // The byte 0xFF cannot occur in UTF-8, so this value counts as unusable and home() answers as
    // if HOME were unset.
    ScopedEnv env("HOME", "/bad\xFF");
    EXPECT_EQ(home(), "/");
  }
  {
    // Spelled loosely, HOME still names the folder that walks reach.
    ScopedEnv env("HOME", "/home//u/./");
    EXPECT_EQ(home(), "/home/u");
    EXPECT_EQ(expand("~/.local/share/Trash"), "/home/u/.local/share/Trash");
  }
}

TEST(Paths, DataHome) {
  ScopedEnv home("HOME", "/home/u");
  // Only an absolute, valid UTF-8 value is used, and it is normalized first:
  // "/home/u//data/../store/." loses the empty part and the ".", and ".." removes "data", leaving
  // "/home/u/store". Everything else falls back to .local/share under HOME.
  struct Case {
    const char* value;
    const char* data_home;
  } cases[] = {
      {nullptr, "/home/u/.local/share"},
      {"", "/home/u/.local/share"},
      {"data", "/home/u/.local/share"},  // relative: ignored
      {"/home/u/data", "/home/u/data"},
      {"/home/u/.local/share/", "/home/u/.local/share"},
      {"/home/u//data/../store/.", "/home/u/store"},
      {"/bad\xFF", "/home/u/.local/share"},
  };
  for (const Case& c : cases) {
    ScopedEnv env("XDG_DATA_HOME", c.value);
    EXPECT_EQ(data_home(), c.data_home) << (c.value ? c.value : "(unset)");
  }
}

TEST(Paths, NormalizePath) {
  // Normalizing is purely textual and applies to paths that start with "/" or are "~" or "~/...".
  // Others, such as "~bob/x/" and "relative/./x/", come back untouched. ".." stops at the top, so
  // "/a/../../b" gives "/b" and "~/.." gives "~". Only the exact components "." and ".." are
  // special; "..b" and "c." are ordinary names.
  struct Case {
    const char* path;
    const char* normal;
  } cases[] = {
      {"/", "/"},           {"//", "/"},           {"/a/", "/a"},         {"/a//b", "/a/b"},
      {"/a/./b/.", "/a/b"}, {"/a/b/../c", "/a/c"}, {"/..", "/"},          {"/a/../../b", "/b"},
      {"/a/..b/c.", "/a/..b/c."},                   {"~", "~"},            {"~/", "~"},
      {"~//Documents/", "~/Documents"},             {"~/..", "~"},         {"~bob/x/", "~bob/x/"},
      {"relative/./x/", "relative/./x/"},           {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(normalize_path(c.path), c.normal) << c.path;
}

class RulesTest : public ::testing::Test {
 protected:
  // Members are constructed before the test body runs, so both variables are set before any Rules
  // is built, and results don't depend on who runs the tests.
  ScopedEnv home_{"HOME", "/Users/u"};
  ScopedEnv data_home_{"XDG_DATA_HOME", nullptr};
};

TEST_F(RulesTest, DefaultsAndTheirSwitch) {
  Rules with(Config{});
  EXPECT_TRUE(with.exclude_names.contains("node_modules"));
  // Exact counts, so an entry added to or dropped from a default list, or written twice, shows up
  // here and the number has to be changed with it.
  EXPECT_EQ(with.exclude_names.size(), 29u);
  EXPECT_EQ(with.exclude_paths.size(), 12u);
  EXPECT_EQ(with.roots, (std::vector<std::string>{"/Users/u"}));

  Config c;
  c.use_default_exclusions = false;
  Rules without(c);
  EXPECT_TRUE(without.exclude_paths.empty());
  EXPECT_TRUE(without.exclude_names.empty());
  // The switch empties the excluded paths and names but leaves the package extensions alone. They
  // are stored in lower case, "dsym" for "dSYM".
  EXPECT_EQ(without.packages.size(), 38u);
  EXPECT_TRUE(without.packages.contains("dsym"));
  EXPECT_TRUE(without.packages.contains("prefpane"));
}

// What a walk from "/" leaves out by the default rules alone, hidden entries
// included: every folder on the way is judged by its name and its path, the
// last component is a file.
TEST_F(RulesTest, WhatTheDefaultsLeaveOut) {
  // A few rows depend on two components together: "1000" directly below ".Trash" is a trash
  // folder, while "1000x" there, or "1000" below ".Trash2", is not. The name "1000" alone could
  // not decide that, so the rule needs the whole prefix.
  struct Case {
    const char* path;
    bool left_out;
  } cases[] = {
      // The system's own trees.
      {"/proc/1/status", true}, {"/sys/class/net/lo", true}, {"/dev/sda", true}, {"/run/user/1000/bus", true},
      {"/usr/share/doc/README", true}, {"/bin/ls", true}, {"/sbin/init", true}, {"/lib/os-release", true},
      {"/lib64/ld-linux-x86-64.so.2", true}, {"/boot/grub/grub.cfg", true}, {"/snap/core/1/meta", true},
      // The trash of the home folder, and those of mounted drives.
      {"/Users/u/.local/share/Trash/files/report.pdf", true},
      {"/Users/u/.local/share/Trash/info/report.pdf.trashinfo", true},
      {"/media/u/Stick/.Trash-1000/files/report.pdf", true},
      {"/mnt/backup/photos/.Trash-0/files/a.jpg", true},
      {"/media/u/Stick/.Trash/1000/files/report.pdf", true},
      {"/media/u/Stick/.Trash/1000/info/report.pdf.trashinfo", true},
      {"/media/u/Stick/.Trash/0/files/a.jpg", true},
      {"/Users/u/project/node_modules/left-pad/index.js", true},
      // What the original platform's list held means nothing here.
      {"/Users/u/Library/reading list.txt", false}, {"/Library/notes.txt", false}, {"/Users/u/.Trash/a.txt", false},
      {"/opt/homebrew/README", false}, {"/private/x", false}, {"/System/x", false}, {"/cores/x", false},
      {"/Volumes/Recovery/x", false},
      // Near misses.
      {"/Users/u/.local/share/Trashcan/a.txt", false}, {"/Users/u/.local/share/applications/a.desktop", false},
      {"/usr2/a.txt", false}, {"/library/a.txt", false}, {"/media/u/Stick/.Trash-/a.txt", false},
      {"/media/u/Stick/.Trash-1000x/a.txt", false}, {"/media/u/Stick/.Trash-1000", false},  // a file
      {"/media/u/Stick/.Trash/README", false}, {"/media/u/Stick/.Trash/1000x/a.txt", false},
      {"/media/u/Stick/.Trash2/1000/a.txt", false}, {"/media/u/Stick/x.Trash/1000/a.txt", false},
      {"/opt/app/bin/tool", false}, {"/home/u/lib/a.txt", false}, {"/srv/run/a.txt", false},
  };
  // Replays a walk one component at a time: "/usr/share/doc/README" is tried as "/usr",
  // "/usr/share" and so on, and the first hit ends it. The search starts at 1 to skip the leading
  // slash.
  auto left_out = [](const Rules& r, std::string_view path) {
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
      std::string_view prefix = path.substr(0, slash);
      std::string_view name = prefix.substr(prefix.rfind('/') + 1);
      if (r.path_excluded(prefix) || r.name_excluded(name, slash != std::string_view::npos)) return true;
      // This has to come after the test above, so that the last component is judged too, as a
      // file. It must also come before the next step, where npos + 1 wraps to 0 and the search
      // would start over.
      if (slash == std::string_view::npos) return false;
    }
  };
  Config c;
  c.roots = {"/"};
  // Otherwise the hidden-entry rule would leave out ".Trash" and ".local" by itself and hide what
  // the default lists do.
  c.include_hidden = true;
  Rules defaults(c);
  // Reusing c requires that Rules took what it needs when it was built; if "defaults" still looked
  // at c, the rows marked true would fail.
  c.use_default_exclusions = false;
  Rules none(c);
  for (const Case& k : cases) {
    EXPECT_EQ(left_out(defaults, k.path), k.left_out) << k.path;
    EXPECT_FALSE(left_out(none, k.path)) << k.path;
  }
}

// The user's trash lies in the data folder, wherever XDG_DATA_HOME puts it.
TEST_F(RulesTest, TheTrashOfTheDataFolderWhereverItIs) {
  for (const char* data_home : {"/Users/u/data", "/Users/u/data/", "/Users/u//data"}) {
    ScopedEnv env("XDG_DATA_HOME", data_home);
    Rules defaults(Config{});
    EXPECT_TRUE(defaults.path_excluded("/Users/u/data/Trash/files/report.pdf")) << data_home;
    // Moving the data folder adds a trash path and does not replace the one under .local/share,
    // where older deleted files may still lie.
    EXPECT_TRUE(defaults.path_excluded("/Users/u/.local/share/Trash/files/old.pdf")) << data_home;
    EXPECT_FALSE(defaults.path_excluded("/Users/u/data/Trashcan/a.txt")) << data_home;
    EXPECT_FALSE(defaults.path_excluded("/Users/u/data/notes.txt")) << data_home;
    Config c;
    c.use_default_exclusions = false;
    EXPECT_FALSE(Rules(c).path_excluded("/Users/u/data/Trash/files/report.pdf")) << data_home;
  }
}

TEST_F(RulesTest, ExcludedPathsAreTrimmedSortedAndUnique) {
  Config c;
  c.use_default_exclusions = false;
  // Four spellings come down to two entries: "/a/", "/a" and "/a//" become "/a", and "///" becomes
  // "/" rather than an empty string, which would no longer name the root.
  c.exclude_paths = {"/b", "/a/", "/a", "/a//", "///"};
  Rules r(c);
  EXPECT_EQ(r.exclude_paths, (std::vector<std::string>{"/", "/a", "/b"}));
  c.roots = {};
  EXPECT_TRUE(Rules(c).path_excluded("/anything"));
}

TEST_F(RulesTest, ExtensionsLoseDotsAndCase) {
  Config c;
  // All leading dots go, so "..." leaves the empty string.
  c.exclude_extensions = {".TXT", "..md", "..."};
  Rules r(c);
  EXPECT_TRUE(r.exclude_extensions.contains("txt"));
  EXPECT_TRUE(r.exclude_extensions.contains("md"));
  EXPECT_TRUE(r.exclude_extensions.contains(""));
  EXPECT_TRUE(r.name_excluded("notes.Txt", false));
  EXPECT_FALSE(r.name_excluded("photos.TXT", true));  // never for folders
  // An empty string in the set does not match a file without an extension, because extension()
  // gives no value there, which is different from an empty one.
  EXPECT_FALSE(r.name_excluded("noext", false));
}

TEST_F(RulesTest, NameExclusion) {
  Rules r(Config{});
  EXPECT_TRUE(r.name_excluded("node_modules", true));
  // Default names apply to folders only and are case-sensitive. The hidden rule below applies to
  // files as well.
  EXPECT_FALSE(r.name_excluded("node_modules", false));
  EXPECT_FALSE(r.name_excluded("Node_modules", true));
  EXPECT_TRUE(r.name_excluded(".env", false));
  // An empty name has no first character to look at, so the test for a leading dot must cope with
  // that.
  EXPECT_FALSE(r.name_excluded("", false));
  Config c;
  c.include_hidden = true;
  Rules hidden(c);
  EXPECT_FALSE(hidden.name_excluded(".env", false));
  EXPECT_TRUE(hidden.name_excluded(".git", true));  // a default name still applies
}

TEST_F(RulesTest, RootsInsideExcludedFoldersLiftThem) {
  Config c;
  // Written with a trailing "/", as the app may send it.
  c.roots = {"~", "/run/media/u/Stick/"};
  // A root strictly inside an excluded folder lifts the exclusion for itself and what lies below
  // it. "/run/media/u" is on the way to the root but stays excluded, as does "/run/user".
  Rules r(c);
  EXPECT_TRUE(r.path_excluded("/run/user/1000/bus"));
  EXPECT_TRUE(r.path_excluded("/run"));
  EXPECT_TRUE(r.path_excluded("/run/media/u"));
  EXPECT_FALSE(r.path_excluded("/run/media/u/Stick"));
  EXPECT_FALSE(r.path_excluded("/run/media/u/Stick/a/b"));
  EXPECT_FALSE(r.path_excluded("/Users/u/Documents"));

  c.roots = {"/usr"};
  Rules equal(c);
  EXPECT_TRUE(equal.path_excluded("/usr/share"));  // a root equal to E does not lift it

  c.roots = {"/"};
  // "/" contains "/usr" rather than lying inside it, so nothing is lifted and a walk of the whole
  // disk still skips the system trees.
  EXPECT_TRUE(Rules(c).path_excluded("/usr/lib"));
}

TEST_F(RulesTest, Packages) {
  Rules r(Config{});
  EXPECT_TRUE(r.is_package("Safari.app"));
  EXPECT_TRUE(r.is_package("x.dSYM"));
  EXPECT_TRUE(r.is_package("Photos Library.photoslibrary"));
  // The name goes through the same test as extension(): "app" has no dot and ".app" nothing before
  // it, so neither is a package.
  EXPECT_FALSE(r.is_package("app"));
  EXPECT_FALSE(r.is_package(".app"));
}

TEST_F(RulesTest, CacheDirFollowsLinksAndWantsARegularFile) {
  // The fake files are added without content, so the answer rests on the kind of entry found under
  // that name: a folder called CACHEDIR.TAG does not count.
  testing::FakeFileSystem fs;
  fs.add_file("/c/CACHEDIR.TAG");
  fs.add_dir("/d/CACHEDIR.TAG");
  fs.add_file("/target");
  fs.add_symlink("/l/CACHEDIR.TAG", "/target");
  fs.add_file("/CACHEDIR.TAG");
  Rules r(Config{});
  EXPECT_TRUE(r.is_cache_dir("/c", fs));
  EXPECT_FALSE(r.is_cache_dir("/d", fs));
  // The entry itself is a link, so this passes only if the status asked for is that of its target.
  EXPECT_TRUE(r.is_cache_dir("/l", fs));
  EXPECT_FALSE(r.is_cache_dir("/missing", fs));
  EXPECT_TRUE(r.is_cache_dir("/", fs));

  testing::TempDir tmp;
  tmp.write("cached/CACHEDIR.TAG", "Signature: 8a477f597d28d172789f06886806bc55");
  tmp.mkdir("plain");
  // Without a second argument the real file system is asked.
  EXPECT_TRUE(r.is_cache_dir(tmp.join("cached")));
  EXPECT_FALSE(r.is_cache_dir(tmp.join("plain")));
}

}  // namespace
}  // namespace ferrow::exclude
