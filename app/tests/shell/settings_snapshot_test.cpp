/*
 * Pins what a SettingsSnapshot makes of the settings. The first two tests call its static parsing
 * and rounding helpers directly. The fixture's tests build settings over an in-memory store,
 * change them and examine the snapshot taken: which fields decide equality, which reach the
 * rules() fingerprint, and what configJSON() writes. The same parsing and rounding show through
 * there, so a change to a helper can also fail the later tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include <nlohmann/json.hpp>

#include "app/shell/app_settings.h"
#include "app/tests/support/fake_defaults_store.h"

namespace ferrow::app {
namespace {

using nlohmann::json;
using Texts = std::vector<std::string>;

TEST(SettingsSnapshotTest, ExtensionsAreSplitTrimmedAndLowerCased) {
  // Dots are trimmed from both ends of a piece but kept inside it, so `..Tar.GZ..` gives `tar.gz`.
  // Pieces left empty are dropped, while duplicates stay, in order. Lower-casing covers letters
  // beyond ASCII (capital sigma becomes small sigma), and a byte that is not UTF-8 turns into
  // U+FFFD instead of losing the extension.
  const std::pair<const char*, Texts> cases[] = {
      {".PDF, docx;;  .Md.", {"pdf", "docx", "md"}},
      {"pdf,PDF", {"pdf", "pdf"}},
      {"..., ; .;", {}},
      {"", {}},
      {"tar.gz ..Tar.GZ..", {"tar.gz", "tar.gz"}},
      {"ÉTÉ,\xce\xa3", {"été", "\xcf\x83"}},
      {"a\tb", {"a\tb"}},  // only comma, space and semicolon separate
      {"caf\xe9", {"caf\uFFFD"}},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(SettingsSnapshot::parseExtensions(text), expected) << text;
  }
}

TEST(SettingsSnapshotTest, TheCpuTargetRoundsHalfAwayFromZero) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // Values that are not finite fall back to 10, and huge ones saturate at the int64_t limits,
  // because converting an out-of-range double to an integer is undefined in C++. The range 1 to
  // 100 is not applied at this stage: -10.5 stays -11 here.
  const std::pair<double, int64_t> cases[] = {
      {10.4, 10},
      {10.5, 11},
      {-10.5, -11},
      {0.49, 0},
      {std::nan(""), 10},
      {kInf, 10},
      {-kInf, 10},
      {1e300, std::numeric_limits<int64_t>::max()},
      {-1e300, std::numeric_limits<int64_t>::min()},
  };
  for (const auto& [percent, expected] : cases) {
    EXPECT_EQ(SettingsSnapshot::roundPercent(percent), expected) << percent;
  }
}

// Snapshots taken the way the application takes them: from the settings.
class SnapshotOfSettings : public ::testing::Test {
 protected:
  // Each call starts from the same baseline, and `change` runs last so that it can override any of
  // it. The store and the settings are destroyed on return, so the snapshot has to own what it
  // holds.
  SettingsSnapshot take(const std::function<void(AppSettings&)>& change = {}) {
    testing::FakeDefaultsStore store;
    AppSettings settings(store);
    settings.setRoots({"/home/u"});
    settings.setExcludedPaths({"/home/u/tmp"});
    settings.setExcludedExtensions("log");
    if (change) change(settings);
    return settings.snapshot();
  }
};

TEST_F(SnapshotOfSettings, EqualityFollowsAllNineFieldsAndTheFingerprintOnlyFour) {
  // The fingerprint is one flat list: roots, excluded paths and extensions with a "|" entry
  // between them, then the hidden-files flag joined to its own bar.
  EXPECT_EQ(take().rules(), (Texts{"/home/u", "|", "/home/u/tmp", "|", "log", "|false"}));
  using Change = std::function<void(AppSettings&)>;
  struct Case {
    const char* what;
    Change one, other;  // each applied to the same settings; none keeps them
    bool equal;
    bool same_rules;
  };
  // Equality compares the rounded and parsed values, not the raw settings: 10.4 and 10.2 both
  // become 10 and are equal, 10.5 becomes 11 and is not, and ` .LOG. ` parses to the baseline's
  // `log`.
  const Case cases[] = {
      {"cpu 10.4 against 10.2", [](auto& s) { s.setCpuTarget(10.4); }, [](auto& s) { s.setCpuTarget(10.2); },
       true, true},
      {"cpu 10.5", [](auto& s) { s.setCpuTarget(10.5); }, {}, false, true},
      {"extensions spelt otherwise", [](auto& s) { s.setExcludedExtensions(" .LOG. "); }, {}, true, true},
      {"idleOnly", [](auto& s) { s.setIdleOnly(true); }, {}, false, true},
      {"powerAdapterOnly", [](auto& s) { s.setPowerAdapterOnly(false); }, {}, false, true},
      {"indexExternal", [](auto& s) { s.setIndexExternal(true); }, {}, false, true},
      {"indexNetwork", [](auto& s) { s.setIndexNetwork(true); }, {}, false, true},
      {"includeHidden", [](auto& s) { s.setIncludeHidden(true); }, {}, false, false},
      {"another extension", [](auto& s) { s.setExcludedExtensions("log, tmp"); }, {}, false, false},
      {"a root added", [](auto& s) { s.setRoots({"/home/u", "/srv"}); }, {}, false, false},
      // The separators keep the lists apart: a path moved across one counts.
      {"a root moved to the exclusions",
       [](auto& s) {
         // Without the separators both sides would flatten to /home/u, /home/u/tmp, log. With them
         // the baseline has a bar after /home/u, and this one has it in front.
         s.setRoots({});
         s.setExcludedPaths({"/home/u", "/home/u/tmp"});
       },
       {}, false, false},
  };
  for (const auto& c : cases) {
    const SettingsSnapshot one = take(c.one), other = take(c.other);
    EXPECT_EQ(one == other, c.equal) << c.what;
    EXPECT_EQ(one.rules() == other.rules(), c.same_rules) << c.what;
  }
  // Text made only of dots and separators yields no extension, yet both bars remain, so an empty
  // list still holds its place.
  EXPECT_EQ(take([](auto& s) { s.setExcludedExtensions(". , ;"); }).rules(),
            (Texts{"/home/u", "|", "/home/u/tmp", "|", "|false"}));
}

TEST_F(SnapshotOfSettings, ConfigurationHasSixKeysAndTheGivenRoots) {
  const SettingsSnapshot snapshot = take([](auto& s) {
    s.setExcludedExtensions(".PDF; md");
    s.setIncludeHidden(true);
    s.setCpuTarget(20.5);
    s.setIdleOnly(true);  // never reaches the engine
  });
  const json config = json::parse(snapshot.configJSON({"/home/u", "/media/u/Disk"}));
  // Comparing the whole object also catches a key too many, which is how idleOnly would show up.
  // 20.5 rounds to 21.
  EXPECT_EQ(config, json({
                        {"roots", {"/home/u", "/media/u/Disk"}},
                        {"exclude_paths", {"/home/u/tmp"}},
                        {"exclude_extensions", {"pdf", "md"}},
                        {"include_hidden", true},
                        {"use_default_exclusions", true},
                        {"cpu_target_percent", 21},
                    }));
  // Searching for a space proves compactness only because no path or extension in this
  // configuration contains one.
  EXPECT_EQ(snapshot.configJSON({}).find(' '), std::string::npos) << "compact";
  EXPECT_EQ(json::parse(snapshot.configJSON({}))["roots"], json::array()) << "not the snapshot's roots";
}

TEST_F(SnapshotOfSettings, ConfigurationSurvivesWhatAHandEditedFileOrADiskCanHold) {
  struct Case {
    const char* what;
    std::function<void(AppSettings&)> apply;
    int64_t percent;
  };
  // Rounding comes first, then the limits 1 and 100: -10.5 becomes -11 and then 1, 0.2 becomes 0
  // and then 1, and 1e300 saturates and then drops to 100. Not-a-number takes the fallback 10,
  // which is already in range.
  const Case cases[] = {
      {"negative", [](auto& s) { s.setCpuTarget(-10.5); }, 1},
      {"zero", [](auto& s) { s.setCpuTarget(0.2); }, 1},
      {"above 100", [](auto& s) { s.setCpuTarget(250); }, 100},
      {"beyond 64 bits", [](auto& s) { s.setCpuTarget(1e300); }, 100},
      {"not a number", [](auto& s) { s.setCpuTarget(std::nan("")); }, 10},
  };
  for (const auto& c : cases) {
    const json config = json::parse(take(c.apply).configJSON({"/home/u"}));
    EXPECT_EQ(config["cpu_target_percent"], c.percent) << c.what;
    EXPECT_EQ(config["roots"], json::array({"/home/u"})) << c.what;
  }

  // One name that is not UTF-8 (a Latin-1 disk) costs nothing but its own
  // odd bytes; the engine reads its arguments the same way.
  const SettingsSnapshot snapshot = take([](auto& s) { s.setExcludedPaths({"/home/u/caf\xe9", "/home/u/tmp"}); });
  // Every odd byte becomes its own U+FFFD, so \xff\xfe gives two. By default nlohmann's dump()
  // throws on invalid UTF-8, which would cost the whole configuration for one name.
  const json config = json::parse(snapshot.configJSON({"/media/u/\xff\xfe", "/home/u"}));
  EXPECT_EQ(config["roots"], json::array({"/media/u/\uFFFD\uFFFD", "/home/u"}));
  EXPECT_EQ(config["exclude_paths"], json::array({"/home/u/caf\uFFFD", "/home/u/tmp"}));
  EXPECT_EQ(config["exclude_extensions"], json::array({"log"}));
  EXPECT_EQ(config.size(), 6u);
}

}  // namespace
}  // namespace ferrow::app
