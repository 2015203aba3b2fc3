/*
 * Checks how settings are read from a defaults store, how they are written back, and which signals
 * a write emits. Tests of defaults, signals and failed writes use a fake store that counts writes
 * and can refuse them. Tests of stored types and of a restart use a real file, through a fixture
 * that clears its folder before and after. valuesOf turns a settings object into one JSON value,
 * so two whole states are compared in one step.
 */
#include <gtest/gtest.h>

#include <QMetaMethod>
#include <QSignalSpy>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>

#include "app/platform/environment.h"
#include "app/shell/app_settings.h"
#include "app/tests/support/fake_defaults_store.h"

namespace ferrow::app {
namespace {

namespace fs = std::filesystem;
using testing::FakeDefaultsStore;

// The default for roots, and so also what a stored value of the wrong type falls back to.
std::vector<std::string> homeOnly() { return {Environment().home()}; }

// All thirteen settings, to compare whole.
nlohmann::json valuesOf(const AppSettings& s) {
  return {
      {"roots", s.roots()},
      {"excludedPaths", s.excludedPaths()},
      {"excludedExtensions", s.excludedExtensions()},
      {"includeHidden", s.includeHidden()},
      {"indexExternal", s.indexExternal()},
      {"indexNetwork", s.indexNetwork()},
      {"cpuTarget", s.cpuTarget()},
      {"powerAdapterOnly", s.powerAdapterOnly()},
      {"idleOnly", s.idleOnly()},
      {"keepInMenuBar", s.keepInMenuBar()},
      {"finderFind", s.finderFind()},
      {"hotKeyCode", s.hotKeyCode()},
      {"hotKeyModifiers", s.hotKeyModifiers()},
  };
}

TEST(AppSettingsTest, NothingStoredGivesTheDefaultsAndWritesNothing) {
  FakeDefaultsStore store;
  AppSettings settings(store);
  EXPECT_EQ(valuesOf(settings), nlohmann::json({
                                    {"roots", homeOnly()},
                                    {"excludedPaths", nlohmann::json::array()},
                                    {"excludedExtensions", ""},
                                    {"includeHidden", false},
                                    {"indexExternal", false},
                                    {"indexNetwork", false},
                                    {"cpuTarget", 10.0},
                                    {"powerAdapterOnly", true},
                                    {"idleOnly", false},
                                    {"keepInMenuBar", true},
                                    {"finderFind", false},
                                    {"hotKeyCode", 49},
                                    {"hotKeyModifiers", 0x1800},  // Ctrl+Alt
                                }));
  // Defaults are supplied on reading. Once stored, a default could no longer be told from a value
  // the user chose.
  EXPECT_EQ(store.writes(), 0);
}

// The parent folder of the default path is deleted with all it holds, so these tests must run
// where that path is a throwaway one.
class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = FileDefaultsStore::defaultPath();
    fs::remove_all(fs::path(path_).parent_path());
  }
  void TearDown() override { fs::remove_all(fs::path(path_).parent_path()); }

  void writeFile(const std::string& text) {
    // SetUp removed the folder, and an ofstream does not create missing directories.
    fs::create_directories(fs::path(path_).parent_path());
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // a store opens it.
    std::ofstream(path_) << text;
  }

  std::string path_;
};

// Values as a hand-edited or older file may hold them: only the right type
// is taken, anything else gives the default.
TEST_F(SettingsFileTest, StoredValuesAreReadOnlyWithTheirOwnType) {
  struct Case {
    const char* file;
    std::function<void(const AppSettings&)> check;
  };
  // A list is taken whole or not at all: the 7 in ["/data", 7] discards "/data" too. An empty list
  // is a value of its own and does not bring back the home folder.
  const Case cases[] = {
      {R"({"roots": ["/data"]})", [](auto& s) { EXPECT_EQ(s.roots(), std::vector<std::string>{"/data"}); }},
      {R"({"roots": []})", [](auto& s) { EXPECT_EQ(s.roots(), std::vector<std::string>{}); }},
      {R"({"roots": "/data"})", [](auto& s) { EXPECT_EQ(s.roots(), homeOnly()); }},
      {R"({"roots": ["/data", 7]})", [](auto& s) { EXPECT_EQ(s.roots(), homeOnly()); }},
      {R"({"excludedPaths": "/tmp"})", [](auto& s) { EXPECT_EQ(s.excludedPaths(), std::vector<std::string>{}); }},
      // Folders spelled loosely are used as walks and events name them.
      {R"({"roots": ["/data/", "/home//u/./docs", "/srv/a/../b"], "excludedPaths": ["/data/tmp//"]})",
       [](auto& s) {
         EXPECT_EQ(s.roots(), (std::vector<std::string>{"/data", "/home/u/docs", "/srv/b"}));
         EXPECT_EQ(s.excludedPaths(), std::vector<std::string>{"/data/tmp"});
       }},
      {R"({"excludedExtensions": ["pdf"]})", [](auto& s) { EXPECT_EQ(s.excludedExtensions(), ""); }},
      {R"({"cpuTarget": 20})", [](auto& s) { EXPECT_EQ(s.cpuTarget(), 20.0); }},
      {R"({"cpuTarget": 37.5})", [](auto& s) { EXPECT_EQ(s.cpuTarget(), 37.5); }},
      {R"({"cpuTarget": "20"})", [](auto& s) { EXPECT_EQ(s.cpuTarget(), 10.0); }},
      {R"({"includeHidden": 1, "powerAdapterOnly": "false"})",
       [](auto& s) {
         EXPECT_FALSE(s.includeHidden());
         EXPECT_TRUE(s.powerAdapterOnly());
       }},
      {R"({"hotKeyCode": 4294967295, "hotKeyModifiers": 0})",
       [](auto& s) {
         // Both ends of the unsigned 32-bit range are kept. Zero modifiers count as a stored
         // value, not as a missing one.
         EXPECT_EQ(s.hotKeyCode(), 4294967295u);
         EXPECT_EQ(s.hotKeyModifiers(), 0u);
       }},
      {R"({"hotKeyCode": 4294967296, "hotKeyModifiers": -1})",
       [](auto& s) {
         // One past the range gives the default 49 and is not wrapped to 0; likewise -1 does not
         // become 4294967295.
         EXPECT_EQ(s.hotKeyCode(), 49u);
         EXPECT_EQ(s.hotKeyModifiers(), 0x1800u);
       }},
      {R"({"hotKeyCode": 36.0, "hotKeyModifiers": "256"})",
       [](auto& s) {
         // JSON reads 36.0 as a floating-point number, which an integer setting refuses even
         // though it is whole. The other way round is allowed: cpuTarget takes the integer 20.
         EXPECT_EQ(s.hotKeyCode(), 49u);
         EXPECT_EQ(s.hotKeyModifiers(), 0x1800u);
       }},
      // The old default, once the user chose it, stays theirs.
      {R"({"hotKeyCode": 49, "hotKeyModifiers": 2048})",
       [](auto& s) { EXPECT_EQ(s.hotKeyModifiers(), 2048u); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    writeFile(c.file);
    const std::string before = c.file;
    FileDefaultsStore store(path_);
    AppSettings settings(store);
    c.check(settings);
    std::ifstream in(path_);
    // Compared as raw text, so even a rewrite of the same values with other spacing would fail.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before) << "creation writes nothing";
  }
}

TEST_F(SettingsFileTest, EverySettingComesBackAfterARestart) {
  // Declared outside the block, which ends the first store and settings. The second pair below
  // then has to read its values from the file.
  nlohmann::json written;
  {
    FileDefaultsStore store(path_);
    AppSettings settings(store);
    EXPECT_FALSE(fs::exists(path_)) << "nothing is written at creation";
    // None of these is the default: an empty list of roots, for one.
    settings.setRoots({});
    settings.setExcludedPaths({"/srv/one"});
    settings.setExcludedExtensions(".PDF, docx");
    settings.setIncludeHidden(true);
    settings.setIndexExternal(true);
    settings.setIndexNetwork(true);
    settings.setCpuTarget(20);
    settings.setPowerAdapterOnly(false);
    settings.setIdleOnly(true);
    settings.setKeepInMenuBar(false);
    settings.setFinderFind(true);
    // The largest 32-bit value. Stored as a signed number it would be -1, which reads back as the
    // default.
    settings.setHotKeyCode(4294967295u);
    settings.setHotKeyModifiers(0x1000 | 0x100);
    written = valuesOf(settings);
  }
  FileDefaultsStore store(path_);
  EXPECT_EQ(valuesOf(AppSettings(store)), written);
}

// Spies on every signal of AppSettings, by name.
class SignalCounter {
 public:
  explicit SignalCounter(AppSettings& settings) {
    const QMetaObject* meta = settings.metaObject();
    // Starting at methodOffset leaves out what is inherited from QObject, such as destroyed, so
    // the map holds the signals AppSettings itself declares.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
      const QMetaMethod method = meta->method(i);
      if (method.methodType() == QMetaMethod::Signal) {
        // A QSignalSpy is a QObject and cannot be copied, so the map holds it by pointer.
        spies_.emplace(method.name().toStdString(), std::make_unique<QSignalSpy>(&settings, method));
      }
    }
  }
  // Counts since the last call, of signals that fired.
  std::map<std::string, int> take() {
    // Signals that did not fire are left out, so comparing the map with the expected one also
    // proves that no other signal fired. Clearing the spies makes the next call start from zero.
    std::map<std::string, int> fired;
    for (auto& [name, spy] : spies_) {
      if (!spy->isEmpty()) fired[name] = static_cast<int>(spy->count());
      spy->clear();
    }
    return fired;
  }
  size_t size() const { return spies_.size(); }

 private:
  std::map<std::string, std::unique_ptr<QSignalSpy>> spies_;
};

TEST(AppSettingsTest, EachWriteStoresThenEmitsItsOwnSignalAndTheNotification) {
  struct Case {
    const char* key;
    std::function<void(AppSettings&)> write;  // the same value each time
  };
  const Case cases[] = {
      {"roots", [](auto& s) { s.setRoots({"/a"}); }},
      {"excludedPaths", [](auto& s) { s.setExcludedPaths({"/a/tmp"}); }},
      {"excludedExtensions", [](auto& s) { s.setExcludedExtensions("log"); }},
      {"includeHidden", [](auto& s) { s.setIncludeHidden(false); }},  // the default: still a write
      {"indexExternal", [](auto& s) { s.setIndexExternal(true); }},
      {"indexNetwork", [](auto& s) { s.setIndexNetwork(true); }},
      {"cpuTarget", [](auto& s) { s.setCpuTarget(25); }},
      {"powerAdapterOnly", [](auto& s) { s.setPowerAdapterOnly(false); }},
      {"idleOnly", [](auto& s) { s.setIdleOnly(true); }},
      {"keepInMenuBar", [](auto& s) { s.setKeepInMenuBar(false); }},
      {"finderFind", [](auto& s) { s.setFinderFind(true); }},
      {"hotKeyCode", [](auto& s) { s.setHotKeyCode(36); }},
      {"hotKeyModifiers", [](auto& s) { s.setHotKeyModifiers(0x200); }},
  };
  FakeDefaultsStore store;
  AppSettings settings(store);
  SignalCounter fired(settings);
  // One signal for each of the thirteen settings plus settingsChanged makes fourteen. A setting
  // added with its signal but without a row above fails here.
  ASSERT_EQ(fired.size(), std::size(cases) + 1);

  // By the time anyone hears of a write, it is in memory and in the store.
  std::optional<nlohmann::json> stored_when_told;
  // Emitter and receiver share a thread, so the lambda runs inside the emission and copies the
  // store as a listener would find it at that moment, not as it is after the setter returns.
  QObject::connect(&settings, &AppSettings::settingsChanged, [&] { stored_when_told = store.values(); });

  for (const auto& c : cases) {
    // A write of keepInMenuBar emits its own signal but not settingsChanged. For roots the
    // expected map is {rootsChanged: 1, settingsChanged: 1}.
    const bool notifies = std::string_view(c.key) != "keepInMenuBar";
    std::map<std::string, int> expected{{std::string(c.key) + "Changed", 1}};
    if (notifies) expected["settingsChanged"] = 1;
    // The second round writes the value already held. It must be stored and announced again, so a
    // setter may not return early when nothing changed.
    for (int round = 1; round <= 2; ++round) {
      const int writes_before = store.writes();
      // Without the reset, the second round could pass on the copy taken in the first.
      stored_when_told.reset();
      c.write(settings);
      EXPECT_EQ(fired.take(), expected) << c.key << " write " << round;
      EXPECT_EQ(store.writes(), writes_before + 1) << c.key;
      if (notifies) {
        ASSERT_TRUE(stored_when_told) << c.key;
        EXPECT_TRUE(stored_when_told->contains(c.key)) << c.key;
      }
    }
  }
  EXPECT_EQ(store.values()["hotKeyCode"], 36) << "an integer, not a double";
  // The setter was given the integer 25, yet the store holds a floating-point number.
  EXPECT_TRUE(store.values()["cpuTarget"].is_number_float());
  EXPECT_EQ(store.values()["roots"], nlohmann::json::array({"/a"}));
}

TEST(AppSettingsTest, FoldersAreStoredNormalised) {
  FakeDefaultsStore store;
  AppSettings settings(store);
  // Doubled and trailing slashes and "." are dropped, and ".." cancels the folder before it:
  // "/c/./d/../e" loses "d" and becomes "/c/e". The getter and the store must agree on the result.
  settings.setRoots({"/a//b/", "/c/./d/../e"});
  settings.setExcludedPaths({"/a/b/tmp/"});
  EXPECT_EQ(settings.roots(), (std::vector<std::string>{"/a/b", "/c/e"}));
  EXPECT_EQ(store.values()["roots"], nlohmann::json::array({"/a/b", "/c/e"}));
  EXPECT_EQ(store.values()["excludedPaths"], nlohmann::json::array({"/a/b/tmp"}));
}

TEST(AppSettingsTest, AWriteTheStoreCannotSaveStillTakesEffect) {
  FakeDefaultsStore store;
  AppSettings settings(store);
  QSignalSpy changed(&settings, &AppSettings::settingsChanged);
  store.failWrites(true);
  settings.setIdleOnly(true);
  // A refused write is not rolled back: the getter returns the new value and listeners are told
  // once, although the key is absent from what was saved.
  EXPECT_TRUE(settings.idleOnly());
  EXPECT_EQ(changed.count(), 1);
  EXPECT_FALSE(store.saved().contains("idleOnly"));
}

}  // namespace
}  // namespace ferrow::app
