// The item-info entries for results over a temporary folder: which facts
// show, and whether the answer's or the file's win.
#include "app/launcher/item_info.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace ferrow::app {
namespace {

namespace fs = std::filesystem;

// Checks how the entries shown for a result are put together from two sources: what the search
// answer carried and what the file system says now. The fixture builds a known file and folder
// under HOME, each test describes a result by hand, and one helper flattens its entries to text so
// that content and order are compared at once. The two times differ so that a date tells which
// source it came from.
constexpr int64_t kFileMtime = 1'600'000'000;    // 2020-09-13
constexpr double kAnswerMtime = 1'700'000'000;   // 2023-11-14

class ItemInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(std::getenv("HOME")) / "info";
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "folder");
    std::ofstream(dir_ / "file.bin") << std::string(1500, 'x');
    // The times are set last, because writing the file or creating the folder would stamp them
    // with the present.
    for (const char* name : {"file.bin", "folder"}) {
      const utimbuf times{kFileMtime, kFileMtime};
      ASSERT_EQ(::utime((dir_ / name).c_str(), &times), 0);
    }
  }

  // Leaves size and time as a new ResultItem has them, so a test that fills in neither sees the
  // file's own facts.
  ResultItem item(const std::string& name, ColumnID column = ColumnID::names) const {
    ResultItem it;
    it.name = name;
    it.path = (dir_ / name).string();
    it.column = column;
    return it;
  }

  // The entries as "label=value" lines after the name.
  static std::vector<std::string> lines(const ResultItem& it) {
    const ItemInfo info = itemInfo(it, readFileFacts(it.path));
    EXPECT_EQ(info.name.toStdString(), it.name);
    std::vector<std::string> out;
    for (const auto& e : info.entries) out.push_back(e.label.toStdString() + "=" + e.value.toStdString());
    return out;
  }

  std::string at(const std::string& name) const { return (dir_ / name).string(); }
  static std::string date(double secs) { return "Modified=" + dateText(secs).toStdString(); }

  fs::path dir_;
};

TEST_F(ItemInfoTest, FactsFromTheAnswerElseTheFile) {
  // Sizes count in decimal units: 1500 / 1000 gives 1.5 kB.
  const std::string from_file = "Size=" + sizeText(1500).toStdString();
  ASSERT_EQ(from_file, "Size=1.5 kB");

  ResultItem name_hit = item("file.bin");
  EXPECT_EQ(lines(name_hit), (std::vector<std::string>{from_file, date(kFileMtime), "Path=" + at("file.bin")}));

  ResultItem answered = item("file.bin");
  answered.size = 10;  // the size at indexing time wins over today's
  answered.mtime = kAnswerMtime;
  EXPECT_EQ(lines(answered), (std::vector<std::string>{"Size=10 bytes", date(kAnswerMtime), "Path=" + at("file.bin")}));

  ResultItem folder = item("folder");
  folder.isDir = true;
  folder.size = 4096;  // a folder never shows a size
  EXPECT_EQ(lines(folder), (std::vector<std::string>{date(kFileMtime), "Path=" + at("folder")}));

  // This file was never created and the item carries no size or time, so only the path is left to
  // show.
  ResultItem gone = item("gone.txt");
  EXPECT_EQ(lines(gone), (std::vector<std::string>{"Path=" + at("gone.txt")}));

  ResultItem app = item("file.bin", ColumnID::apps);
  app.bundleID = "";  // shown even when empty
  EXPECT_EQ(lines(app), (std::vector<std::string>{from_file, date(kFileMtime), "Bundle ID=", "Path=" + at("file.bin")}));
}

TEST_F(ItemInfoTest, LinksAreNotFollowed) {
  // The link stores the absolute path of its target, so its own size is that path's length;
  // following it would give 1500.
  fs::create_symlink(dir_ / "file.bin", dir_ / "link");
  const auto facts = readFileFacts(at("link"));
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->size, static_cast<int64_t>(at("file.bin").size()));  // the link's own size: its target's length
}

TEST(ItemInfoFormatTest, MediumDateWithShortTime) {
  // The moment is 15:04 UTC, hence 3:04 PM here and 16:04 in Berlin, an hour ahead in winter.
  // U+202F is a narrow no-break space, which an ordinary space would not match.
  EXPECT_EQ(dateText(1'704'207'840, "en_US", "UTC"), QStringLiteral("Jan 2, 2024, 3:04\u202FPM"));
  EXPECT_EQ(dateText(1'704'207'840, "de_DE", "Europe/Berlin"), QStringLiteral("02.01.2024, 16:04"));
}

}  // namespace
}  // namespace ferrow::app
