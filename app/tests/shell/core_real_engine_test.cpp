// Core over the linked engine, on an index in a fresh folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "app/shell/core.h"
#include "support/temp_dir.h"

namespace ferrow::app {
namespace {

class CoreRealEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    core_ = Core::open(dir_.join("Ferrow/index.sqlite"));
    ASSERT_NE(core_, nullptr);
  }

  // A direct caller's steps: call, take the reply, decode it.
  template <class Model>
  CoreResult<Model> direct(char* (EngineApi::*fn)(FwEngine*)) {
    return Core::decode<Model>(core_->takeReply((core_->api().*fn)(core_->engine())));
  }

  ferrow::testing::TempDir dir_;
  std::shared_ptr<Core> core_;
};

TEST_F(CoreRealEngineTest, ConfigureScanSearchAndStats) {
  const std::string tree = dir_.mkdir("tree");
  dir_.write("tree/quokka notes.txt", "marsupial");
  dir_.write("tree/sub/quokka.md", "x");

  auto unchanged = core_->configure("{}");
  ASSERT_TRUE(unchanged.has_value()) << description(unchanged.error());
  EXPECT_TRUE(nlohmann::json::parse(*unchanged).contains("roots")) << *unchanged;
  nlohmann::json config = {{"roots", {tree}}, {"use_default_exclusions", true}, {"cpu_target_percent", 100}};
  auto effective = core_->configure(config.dump());
  ASSERT_TRUE(effective.has_value());
  EXPECT_EQ(nlohmann::json::parse(*effective)["roots"], nlohmann::json::array({tree}));

  auto scan = direct<ScanResult>(&EngineApi::fw_scan_roots);
  ASSERT_TRUE(scan.has_value());
  EXPECT_EQ(scan->files, 2);

  auto names = core_->searchNames("quokka", 200, 1);
  ASSERT_TRUE(names.has_value()) << description(names.error());
  ASSERT_TRUE(names->results.has_value());
  EXPECT_EQ(names->generation, 1u);
  EXPECT_EQ(names->total, 2);
  for (const auto& row : *names->results) {
    EXPECT_TRUE(row.name.starts_with("quokka")) << row.name;
    EXPECT_EQ(row.isDir, false);
    EXPECT_TRUE(row.size && row.mtime && row.kind);
  }

  auto stats = direct<CoreStats>(&EngineApi::fw_stats);
  ASSERT_TRUE(stats.has_value()) << description(stats.error());
  EXPECT_EQ(stats->files, 2);
  EXPECT_EQ(stats->dirs, 2);
  EXPECT_EQ(stats->roots, std::vector<std::string>{tree});
  EXPECT_GT(stats->dbBytes, 0);
  EXPECT_FALSE(stats->scanInProgress);
}

TEST_F(CoreRealEngineTest, MetaValuesAndEventBatches) {
  EXPECT_EQ(core_->metaGet("fsevents_last_id"), std::nullopt);
  core_->takeReply(core_->api().fw_meta_set(core_->engine(), "fsevents_last_id", "4711"));
  EXPECT_EQ(core_->metaGet("fsevents_last_id"), "4711");

  // A path that is not UTF-8 no longer spoils the batch.
  auto applied = core_->applyEvents({{dir_.join("caf\xE9"), false}, {dir_.join("gone"), true}});
  EXPECT_TRUE(applied.has_value()) << description(applied.error());
}

TEST(CoreOpenTest, NoCoreWhenTheDataFolderIsARegularFile) {
  ferrow::testing::TempDir dir;
  dir.write("Ferrow", "not a folder");
  EXPECT_EQ(Core::open(dir.join("Ferrow/index.sqlite")), nullptr);
}

// When no engine opens, the probe tells a damaged file (a new one would
// help) from a place that cannot hold an index (no new file would); the
// damaged file is moved aside and a new index opens.
TEST(CoreOpenTest, AnIndexThatDoesNotOpenIsProbedAndADamagedOneSetAside) {
  ferrow::testing::TempDir dir;
  dir.write("blocked", "a file where the data folder would be");
  const CoreResult<void> blocked = Core::probe(dir.join("blocked/Ferrow/index.sqlite"));
  ASSERT_FALSE(blocked.has_value());
  EXPECT_EQ(indexFault(blocked.error()), std::nullopt) << description(blocked.error());

  dir.write("Ferrow/index.sqlite", std::string(8192, 'x'));
  const std::string path = dir.join("Ferrow/index.sqlite");
  ASSERT_EQ(Core::open(path), nullptr);
  const CoreResult<void> damaged = Core::probe(path);
  ASSERT_FALSE(damaged.has_value());
  EXPECT_EQ(indexFault(damaged.error()), IndexFault::kDamaged) << description(damaged.error());

  const CoreResult<std::string> moved = Core::setAside(path);
  ASSERT_TRUE(moved.has_value()) << description(moved.error());
  EXPECT_EQ(*moved, path + ".damaged");
  EXPECT_TRUE(std::filesystem::exists(path + ".damaged"));
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(Core::probe(path).has_value());
  EXPECT_NE(Core::open(path), nullptr);
}

TEST(CoreOpenTest, DefaultPathIsUnderThisProcesssDataHome) {
  // Test processes run with a temporary XDG_DATA_HOME of their own.
  EXPECT_EQ(Core::defaultDBPath(), std::string(std::getenv("XDG_DATA_HOME")) + "/Ferrow/index.sqlite");
}

}  // namespace
}  // namespace ferrow::app
