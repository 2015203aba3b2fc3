// The application catalogue through the C interface: refresh and search.
#include <gtest/gtest.h>

#include <filesystem>

#include "ffi/ffi_support.h"

namespace ferrow::testing {
namespace {

using nlohmann::json;

// Discovery always adds the Finder where it exists.
const uint64_t kFinder = std::filesystem::is_directory("/System/Library/CoreServices/Finder.app") ? 1 : 0;

// Holds the identifier and no name, so the names expected below come from the bundle folders. The
// identifier is inserted without XML escaping and must not contain characters such as & or <.
std::string info_plist(const std::string& identifier) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
         "<key>CFBundleIdentifier</key><string>" + identifier + "</string></dict></plist>";
}

class AppsTest : public ::testing::Test {
 protected:
  // A bundle with an identifier and one without a property list.
  std::string apps_folder() {
    index.dir().write("apps/Atlas.app/Contents/Info.plist", info_plist("com.example.atlas"));
    // Without a property list the bundle is still catalogued, with a null identifier.
    index.dir().mkdir("apps/Atlantis.app");
    return index.dir().join("apps");
  }

  json refresh(const char* folders) { return take_json(fw_apps_refresh(index.engine(), folders)); }
  std::string search(const char* query, uint32_t limit) { return take(fw_search_apps(index.engine(), query, limit)); }

  OpenIndex index;
};

TEST_F(AppsTest, EmptyBeforeTheFirstRefresh) {
  std::string text = search("atlas", 50);
  // A parsed json object sorts its keys, so their order has to be taken from the reply text.
  EXPECT_EQ(keys_in_text_order(text), (std::vector<std::string>{"ms", "query", "results", "total"}));
  json answer = json::parse(text);
  EXPECT_EQ(answer["query"], "atlas");
  EXPECT_EQ(answer["results"], json::array());
  EXPECT_EQ(answer["total"], 0);
  EXPECT_TRUE(answer["ms"].is_number());
}

TEST_F(AppsTest, RefreshThenSearch) {
  // The text is kept in a variable because the call receives a bare pointer into it.
  const std::string folders = json::array({apps_folder()}).dump();
  json refreshed = take_json(fw_apps_refresh(index.engine(), folders.c_str()));
  EXPECT_EQ(keys_in_text_order(refreshed.dump()), (std::vector<std::string>{"count", "ms"}));
  EXPECT_GE(refreshed["ms"].get<double>(), 0.0);
  // Atlas and Atlantis make 2, plus 1 where the Finder exists.
  EXPECT_EQ(refreshed["count"], 2 + kFinder);

  std::string text = search("atla", 50);
  json answer = json::parse(text);
  ASSERT_EQ(answer["total"], 2) << text;
  EXPECT_EQ(answer["query"], "atla");
  auto hits = nlohmann::ordered_json::parse(text)["results"];
  EXPECT_EQ(keys_in_text_order(hits[0]), (std::vector<std::string>{"bundle_id", "kind", "name", "path"}));
  EXPECT_EQ(answer["results"][0],
            json({{"bundle_id", "com.example.atlas"}, {"kind", "prefix"}, {"name", "Atlas"},
                  {"path", index.dir().join("apps/Atlas.app")}}));
  // Both names start with "atla", and Atlas comes first although Atlantis precedes it
  // alphabetically, so the order of results is not plain name order.
  EXPECT_EQ(answer["results"][1]["name"], "Atlantis");
  EXPECT_EQ(answer["results"][1]["bundle_id"], nullptr);

  // A limit of 0 acts as 1. The total is then 1 although two names match, so it counts the results
  // returned and not the matches.
  json one = json::parse(search("atla", 0));
  EXPECT_EQ(one["total"], 1);
  EXPECT_EQ(one["results"].size(), 1u);
}

TEST_F(AppsTest, UnreadableFolderListsMeanTheDefaultFolders) {
  // The default folders are derived from these variables. Pointing them into the temporary folder
  // keeps applications installed there on the machine out of the counts.
  ScopedEnv home("HOME", index.dir().join("home").c_str());
  ScopedEnv data_home("XDG_DATA_HOME", index.dir().join("data").c_str());
  ScopedEnv data_dirs("XDG_DATA_DIRS", index.dir().join("shared").c_str());
  // One desktop entry and one bundle, each in a different default folder, give the two hits
  // expected in each round.
  index.dir().write("data/applications/atlas-desk.desktop", "[Desktop Entry]\nType=Application\nName=Atlas Desk\n");
  index.dir().write("home/Applications/Atlas Home.app/Contents/Info.plist", info_plist("com.example.home"));
  // A single element that is not a string, or text after the array, discards the whole list:
  // ["/x", 2] is not read as ["/x"]. An empty array also means the defaults.
  for (const char* folders : {static_cast<const char*>(nullptr), "[]", " [ ] ", R"({"a":"/x"})", "[1]",
                              R"(["/x", 2])", "[\"/x\"] x", "not json"}) {
    // Empties the catalogue first, so the two hits cannot be left over from the round before.
    refresh(R"(["/nowhere"])");
    json refreshed = refresh(folders);
    json answer = json::parse(search("atlas", 50));
    EXPECT_EQ(answer["total"], 2) << (folders ? folders : "null") << " " << answer;
    EXPECT_EQ(refreshed["count"], 2 + kFinder);
  }
}

TEST_F(AppsTest, EachRefreshReplacesTheCatalogue) {
  const std::string folders = json::array({apps_folder()}).dump();
  refresh(folders.c_str());
  // A well-formed list is taken at its word: a folder that does not exist is no error and does not
  // bring back the defaults, so just the Finder can remain.
  json refreshed = refresh(json::array({index.dir().join("nowhere")}).dump().c_str());
  EXPECT_EQ(refreshed["count"], kFinder);
  EXPECT_EQ(json::parse(search("atlas", 50))["total"], 0);
}

}  // namespace
}  // namespace ferrow::testing
