// Helpers for the black-box tests: an index in a fresh folder, and reply
// texts taken over and freed at once.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ferrow.h"
#include "support/temp_dir.h"

namespace ferrow::testing {

// Copies a reply text and frees it.
inline std::string take(char* reply) {
  std::string text = reply == nullptr ? std::string("(null)") : std::string(reply);
  fw_string_free(reply);
  return text;
}

inline nlohmann::json take_json(char* reply) { return nlohmann::json::parse(take(reply)); }

// The keys of a reply object as they stand in its text.
inline std::vector<std::string> keys_in_text_order(const nlohmann::ordered_json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}
inline std::vector<std::string> keys_in_text_order(const std::string& text) {
  return keys_in_text_order(nlohmann::ordered_json::parse(text));
}

// An engine on index/index.sqlite inside a fresh folder, closed at the end.
class OpenIndex {
 public:
  OpenIndex() : db_path_(dir_.join("index/index.sqlite")), engine_(fw_engine_open(db_path_.c_str())) {}
  ~OpenIndex() { fw_engine_close(engine_); }
  OpenIndex(const OpenIndex&) = delete;
  OpenIndex& operator=(const OpenIndex&) = delete;

  FwEngine* engine() const { return engine_; }
  const std::string& db_path() const { return db_path_; }
  const TempDir& dir() const { return dir_; }
  // Closes and opens the same index again.
  void reopen() {
    fw_engine_close(engine_);
    engine_ = fw_engine_open(db_path_.c_str());
  }

  nlohmann::json stats() const { return take_json(fw_stats(engine_)); }
  std::string scan() const { return take(fw_scan_roots(engine_)); }
  std::string apply(const char* events) const { return take(fw_apply_events(engine_, events)); }
  std::string configure(const char* json) const { return take(fw_configure(engine_, json)); }
  std::string meta_get(const char* key) const { return take(fw_meta_get(engine_, key)); }
  std::string meta_set(const char* key, const char* value) const { return take(fw_meta_set(engine_, key, value)); }

 private:
  TempDir dir_;
  std::string db_path_;
  FwEngine* engine_;
};

// An index whose only root is dir/tree, walked and extracted at full speed:
// pacing is not what its tests look at.
class TreeIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(index.engine(), nullptr);
    nlohmann::json config = {{"roots", {tree}}, {"cpu_target_percent", 100}};
    std::string reply = index.configure(config.dump().c_str());
    ASSERT_EQ(reply.find("error"), std::string::npos) << reply;
  }

  OpenIndex index;
  std::string tree = index.dir().mkdir("tree");
};

// A small tree with non-ASCII names under dir/tree; returns its path. Holds
// 6 files and 4 folders that a scan indexes with the default rules, plus a
// hidden file and a node_modules folder that it leaves out.
inline std::string make_tree(const TempDir& dir) {
  dir.write("tree/Dokumente/Überblick.txt", "Inhalt");
  dir.write("tree/Dokumente/Entwürfe/entwurf 1.md", "# Titel");
  dir.write("tree/日本語/メモ.txt", "メモ");
  dir.write("tree/café.txt", "crème");
  dir.write("tree/naïve résumé.pdf", "%PDF");
  dir.write("tree/data.bin", "\x01");
  dir.write("tree/.hidden", "secret");
  dir.write("tree/node_modules/pkg/index.js", "x");
  dir.mkdir("tree/empty folder");
  return dir.join("tree");
}

}  // namespace ferrow::testing
