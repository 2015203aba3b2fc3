/*
 * Runs FileDefaultsStore against real JSON files in a folder made anew for each test. The tests
 * put bytes on disk, open a store on them, and check both what the readers give and what a write
 * leaves behind. Where a value has to survive a save, a second store is opened on the same path,
 * so its answer cannot come from the first one's memory. Failed saves are staged with FailingOps,
 * which the store calls in place of the plain file operations. The folder's entries are counted
 * after some saves, so a stray file in it fails the test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/platform/defaults_store.h"

namespace ferrow::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Reads in binary so that comparisons are byte for byte. A file that is missing or cannot be
// opened gives an empty string, just as an empty file does, so existence has to be checked
// separately.
std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces whatever the file held. The stream is a temporary, destroyed at the end of the
// statement, so the bytes are flushed and the file closed before a store opens it.
void writeAll(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The mask drops the file type from st_mode and keeps the permission bits along with setuid,
// setgid and sticky, so an unexpected special bit also fails a comparison with 0700 or 0600.
mode_t modeOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// A folder of its own under the test's XDG_CONFIG_HOME per test.
class DefaultsStoreTest : public ::testing::Test {
 protected:
  // Names the folder after the running test, two levels up from the default settings file and then
  // under store-tests, so that tests do not see each other's files.
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = fs::path(FileDefaultsStore::defaultPath()).parent_path().parent_path() / "store-tests" /
              info->name();
    // Files left by an earlier run would upset the tests that count directory entries or expect a
    // path not to exist yet.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    file_ = folder_ / "settings.json";
  }

  // SetUp only names file_ and does not create it, so a store opened before any writeAll starts
  // without a file.
  fs::path folder_, file_;
};

// What a reader gives, as JSON; null stands for none (no reader gives null).
enum class Reader { kText, kBoolean, kInteger, kNumber, kTexts, kTextMap, kBoolMap, kObject };

// Brings readers with different return types to one comparable form, so a single table can drive
// them. An empty optional becomes JSON null; holdsObject gives a plain bool and therefore never
// null.
json read(const DefaultsStore& store, Reader reader) {
  auto wrap = [](const auto& v) { return v ? json(*v) : json(); };
  switch (reader) {
    case Reader::kText: return wrap(store.text("k"));
    case Reader::kBoolean: return wrap(store.boolean("k"));
    case Reader::kInteger: return wrap(store.integer("k"));
    case Reader::kNumber: return wrap(store.number("k"));
    case Reader::kTexts: return wrap(store.texts("k"));
    case Reader::kTextMap: return wrap(store.textMap("k"));
    case Reader::kBoolMap: return wrap(store.boolMap("k"));
    case Reader::kObject: return store.holdsObject("k");
  }
  // Each enumerator returns from the switch, so only a value outside the enum gets here.
  return json();
}

// Each reader must refuse a value of another JSON type instead of converting it: 1 is no boolean
// and "20" is no number. One wrong element makes a whole list or map unreadable, so ["/a", 1]
// gives none, not ["/a"].
TEST_F(DefaultsStoreTest, ReadersTakeOnlyValuesOfTheirOwnType) {
  struct Case {
    const char* stored;  // the JSON value under "k" in the file
    Reader reader;
    // nullptr here means that the reader gives none. A braced list of pairs that start with a
    // string becomes a JSON object, which is how the map rows are written.
    json expected;
  };
  // The integer rows sit on the edge of int64_t: 9223372036854775807 is its maximum and is read,
  // while one more no longer fits and gives none. 20.0 is refused as an integer because it is
  // written as a floating-point number, yet the number reader takes 20 and 20.5 alike.
  const Case cases[] = {
      {R"("x")", Reader::kText, "x"},
      {R"(1)", Reader::kText, nullptr},
      {R"(true)", Reader::kBoolean, true},
      {R"(1)", Reader::kBoolean, nullptr},
      {R"("true")", Reader::kBoolean, nullptr},
      {R"(20)", Reader::kInteger, 20},
      {R"(-1)", Reader::kInteger, -1},
      {R"(4294967296)", Reader::kInteger, 4294967296},
      {R"(9223372036854775807)", Reader::kInteger, INT64_MAX},
      {R"(9223372036854775808)", Reader::kInteger, nullptr},
      {R"(20.0)", Reader::kInteger, nullptr},
      {R"("20")", Reader::kInteger, nullptr},
      {R"(true)", Reader::kInteger, nullptr},
      {R"(20)", Reader::kNumber, 20.0},
      {R"(20.5)", Reader::kNumber, 20.5},
      {R"(18446744073709551615)", Reader::kNumber, 18446744073709551615.0},
      {R"("20")", Reader::kNumber, nullptr},
      {R"(false)", Reader::kNumber, nullptr},
      {R"(null)", Reader::kNumber, nullptr},
      {R"(["/a"])", Reader::kTexts, json::array({"/a"})},
      {R"([])", Reader::kTexts, json::array()},
      {R"("/a")", Reader::kTexts, nullptr},
      {R"(["/a", 1])", Reader::kTexts, nullptr},
      {R"([null])", Reader::kTexts, nullptr},
      {R"({"/Volumes/A": "yes"})", Reader::kTextMap, {{"/Volumes/A", "yes"}}},
      {R"({})", Reader::kTextMap, json::object()},
      {R"({"/Volumes/A": "yes", "/Volumes/B": true})", Reader::kTextMap, nullptr},
      {R"(["yes"])", Reader::kTextMap, nullptr},
      {R"({"/": true, "/Volumes/A": false})", Reader::kBoolMap, {{"/", true}, {"/Volumes/A", false}}},
      {R"({"/": "true"})", Reader::kBoolMap, nullptr},
      {R"({"/": 1})", Reader::kBoolMap, nullptr},
      {R"({"/": 1, "-a": "x"})", Reader::kObject, true},
      {R"({})", Reader::kObject, true},
      {R"(["/"])", Reader::kObject, false},
      {R"("{}")", Reader::kObject, false},
  };
  for (const auto& c : cases) {
    // The stored text is spliced in unquoted, so 20.5 makes the file {"k": 20.5} and a string row
    // has to bring its own quotes.
    writeAll(file_, std::string(R"({"k": )") + c.stored + "}");
    FileDefaultsStore store(file_);
    // json compares numbers by value across its integer and floating-point types, so this checks
    // the amount and not which of them the reader produced.
    EXPECT_EQ(read(store, c.reader), c.expected) << c.stored;
  }
}

TEST_F(DefaultsStoreTest, EveryKindOfValueComesBackFromTheFile) {
  {
    // This store lives only in the inner block, so it is gone before the file is opened again
    // below.
    FileDefaultsStore store(file_);
    ASSERT_TRUE(store.setText("text", "Ferrow"));
    ASSERT_TRUE(store.setBool("flag", false));
    // 2^32 - 1 does not fit a signed 32-bit integer, so narrowing anywhere on the way to the file
    // or back would show.
    ASSERT_TRUE(store.setInt("int", 4294967295));
    ASSERT_TRUE(store.setDouble("whole", 20.0));
    ASSERT_TRUE(store.setDouble("double", 12.75));
    ASSERT_TRUE(store.setTexts("one", {"/home/u"}));
    // An empty list is a value in its own right: it must come back as an empty list, not as none.
    ASSERT_TRUE(store.setTexts("none", {}));
    ASSERT_TRUE(store.setTextMap("choices", {{"/media/u/Disk", "no"}}));
    ASSERT_TRUE(store.setBoolMap("states", {{"/", true}}));
    // Not UTF-8 (a Latin-1 file name): the file can only hold it as U+FFFD.
    ASSERT_TRUE(store.setTexts("odd", {"/home/u/caf\xe9"}));
    // Set first so that there is something to remove; afterwards the key must read as none, not as
    // its last value.
    ASSERT_TRUE(store.setBool("gone", true));
    ASSERT_TRUE(store.remove("gone"));
  }
  FileDefaultsStore again(file_);
  EXPECT_EQ(again.text("text"), "Ferrow");
  // The reader gives an optional, and an empty one does not equal false, so a lost flag fails here
  // too.
  EXPECT_EQ(again.boolean("flag"), false);
  EXPECT_EQ(again.integer("int"), 4294967295);
  // A whole double stays a double: it is not read as an integer.
  EXPECT_EQ(again.number("whole"), 20.0);
  EXPECT_EQ(again.integer("whole"), std::nullopt);
  EXPECT_EQ(again.number("double"), 12.75);
  EXPECT_EQ(again.texts("one"), std::vector<std::string>{"/home/u"});
  EXPECT_EQ(again.texts("none"), std::vector<std::string>{});
  EXPECT_EQ(again.textMap("choices"), (TextMap{{"/media/u/Disk", "no"}}));
  EXPECT_EQ(again.boolMap("states"), (BoolMap{{"/", true}}));
  EXPECT_EQ(again.texts("odd"), std::vector<std::string>{"/home/u/caf\uFFFD"});
  EXPECT_EQ(again.boolean("gone"), std::nullopt);
}

// The process's umask for one scope.
class Umask {
 public:
  // The umask belongs to the whole process, so it also applies to files that other threads create
  // while this object lives.
  explicit Umask(mode_t mask) : old_(::umask(mask)) {}
  // Runs even when a failed ASSERT leaves the test early, so the mask does not leak into later
  // tests. A store declared after the Umask is destroyed before the mask is restored.
  ~Umask() { ::umask(old_); }

 private:
  mode_t old_;
};

TEST_F(DefaultsStoreTest, FolderAndFileAreTheOwnersOnlyFromTheFirstWrite) {
  const fs::path folder = folder_ / "config" / "Ferrow";
  const fs::path file = folder / "settings.json";
  {
    // A mask of 0 takes no bits away, so the owner-only modes checked below must come from the
    // store itself.
    Umask open_to_all(0);
    FileDefaultsStore store(file);
    EXPECT_FALSE(fs::exists(folder_ / "config")) << "reading creates nothing";
    ASSERT_TRUE(store.setBool("flag", true));
  }
  // Both missing levels have to be private, not just the innermost folder.
  EXPECT_EQ(modeOf(folder_ / "config"), 0700u);
  EXPECT_EQ(modeOf(folder), 0700u);
  EXPECT_EQ(modeOf(file), 0600u);

  // A file left readable by others is replaced by an owner-only one, and a
  // umask that would leave the owner unable to write changes nothing.
  ::chmod(file.c_str(), 0644);
  {
    // 0277 strips the owner's write bit and everything for group and others: a file asked for with
    // 0600 would come out as 0400. The 0600 expected below therefore cannot be left to the umask.
    Umask owner_read_only(0277);
    FileDefaultsStore store(file);
    ASSERT_TRUE(store.setBool("flag", false));
  }
  EXPECT_EQ(modeOf(file), 0600u);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << "no temporary left";
}

TEST_F(DefaultsStoreTest, AFileThatIsNotAnObjectIsKeptAsideAtTheFirstWrite) {
  // In order: no text, JSON that is cut off, two valid JSON values that are not objects, and an
  // object holding the byte 0xff, which is not valid UTF-8.
  const std::string contents[] = {"", "{\"roots\": [", "[\"/home/u\"]", "\"text\"", "{\"k\": \"\xff\"}"};
  const fs::path aside = folder_ / "settings.json.unreadable";
  for (const auto& bytes : contents) {
    // Removes the copy from the previous round, which would otherwise hide whether this round sets
    // its own file aside.
    fs::remove(aside);
    writeAll(file_, bytes);
    FileDefaultsStore store(file_);
    EXPECT_EQ(store.text("k"), std::nullopt);
    EXPECT_EQ(readAll(file_), bytes) << "untouched until something is written";
    EXPECT_FALSE(fs::exists(aside));

    ASSERT_TRUE(store.setBool("flag", true));
    EXPECT_EQ(readAll(aside), bytes);
    EXPECT_EQ(json::parse(readAll(file_)), json({{"flag", true}}));
    // By now the file is a good object, so a second write must leave the copy alone; moving the
    // file aside again would destroy the user's original bytes.
    ASSERT_TRUE(store.setBool("flag", false));
    EXPECT_EQ(readAll(aside), bytes) << "set aside once only";
  }

  // A folder in the file's place is set aside too, rather than written into.
  fs::remove(file_);
  fs::remove(aside);
  // The loop left a regular file here, removed above to make room for a folder with something in
  // it. Finding that content under the aside name shows that the folder was moved whole.
  fs::create_directory(file_);
  writeAll(file_ / "inside", "x");
  FileDefaultsStore store(file_);
  ASSERT_TRUE(store.setBool("flag", true));
  EXPECT_EQ(readAll(aside / "inside"), "x");
  EXPECT_TRUE(fs::is_regular_file(file_));
}

// Gives valid JSON, arrays nested depth deep: brackets(3) is [[[]]]. Only the nesting can be the
// reason such a file is refused.
std::string brackets(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Nested far beyond any setting, as a damaged or hostile file may be: it is
// read at launch, a key's value is copied when it is read, and the whole is
// written back at every save.
TEST_F(DefaultsStoreTest, AFileNestedTooDeepIsKeptAsideLikeAnyUnreadableFile) {
  const fs::path aside = folder_ / "settings.json.unreadable";
  // Under a key that is read at launch, and under one nobody reads.
  for (const char* key : {"roots", "someoneElses"}) {
    SCOPED_TRACE(key);
    fs::remove(aside);
    // The depth is far over the limit, and the test goes through reading, setting aside and
    // saving, so recursion without a bound in any of them could exhaust the stack.
    const std::string bytes = std::string("{\"") + key + "\": " + brackets(100'000) + "}";
    writeAll(file_, bytes);
    FileDefaultsStore store(file_);
    EXPECT_EQ(store.texts("roots"), std::nullopt);
    ASSERT_TRUE(store.setBool("flag", true));
    EXPECT_EQ(readAll(aside), bytes);
    EXPECT_EQ(json::parse(readAll(file_)), json({{"flag", true}}));
  }

  // The file's own object counts as one level.
  for (const auto& [depth, good] : {std::pair{kMaxDefaultsNesting - 1, true}, {kMaxDefaultsNesting, false}}) {
    // With kMaxDefaultsNesting - 1 arrays, the enclosing object brings the depth to exactly the
    // limit and the file is read. One more array refuses the whole file, so even the shallow
    // "name" that stands before it reads as none.
    writeAll(file_, R"({"name": "x", "k": )" + brackets(depth) + "}");
    FileDefaultsStore store(file_);
    EXPECT_EQ(store.text("name").has_value(), good) << depth;
  }
}

// The real operations, with one step made to fail.
class FailingOps final : public DefaultsFileOps {
 public:
  // The steps at which a save can break off; kNone lets each call through to the real operation.
  enum Step { kNone, kFolder, kCreate, kWrite, kSync, kRename };
  Step failing = kNone;

  // Fails before anything is touched. Like the other overrides, it reports an errno value, whose
  // text the test then looks for in the store's message.
  platform::OsResult<void> makeFolders(const std::string& path, mode_t mode) override {
    if (failing == kFolder) return std::unexpected(EACCES);
    return DefaultsFileOps::makeFolders(path, mode);
  }
  platform::OsResult<platform::UniqueFd> createTemp(std::string& path_template) override {
    if (failing == kCreate) return std::unexpected(EDQUOT);
    return DefaultsFileOps::createTemp(path_template);
  }
  platform::OsResult<void> writeAll(int fd, std::string_view bytes) override {
    if (failing == kWrite) {
      // Part of the text reaches the temporary file before the disk fills.
      (void)DefaultsFileOps::writeAll(fd, bytes.substr(0, bytes.size() / 2));
      // The temporary file exists and holds half the text by now, so the store has something to
      // clean up.
      return std::unexpected(ENOSPC);
    }
    return DefaultsFileOps::writeAll(fd, bytes);
  }
  platform::OsResult<void> sync(int fd) override {
    // The full text has been written at this point, but without a successful sync it must not
    // replace the old file.
    if (failing == kSync) return std::unexpected(EIO);
    return DefaultsFileOps::sync(fd);
  }
  platform::OsResult<void> rename(const std::string& from, const std::string& to) override {
    // The last step: the temporary file is complete and still under its own name, so a store that
    // merely returned would leave it in the folder.
    if (failing == kRename) return std::unexpected(EXDEV);
    return DefaultsFileOps::rename(from, to);
  }
};

// Breaks each step of a save in turn and checks the same four things: the caller gets an error,
// stderr names the file and the reason, the old bytes are intact, and memory still has the change.
TEST_F(DefaultsStoreTest, AFailedSaveKeepsTheOldFileWholeAndSaysSo) {
  const std::pair<FailingOps::Step, const char*> steps[] = {
      {FailingOps::kFolder, "Permission denied"}, {FailingOps::kCreate, "Disk quota exceeded"},
      {FailingOps::kWrite, "No space left on device"}, {FailingOps::kSync, "Input/output error"},
      {FailingOps::kRename, "Invalid cross-device link"},
  };
  for (const auto& [step, reason] : steps) {
    // Written again in each round, because the successful save at the end of the previous one
    // changed the file.
    writeAll(file_, R"({"roots": ["/home/u"]})");
    const std::string before = readAll(file_);
    FailingOps ops;
    // ops is declared before the store that uses it and so outlives it. Setting failing after this
    // line still takes effect, as the store calls this very object.
    FileDefaultsStore store(file_, ops);

    ops.failing = step;
    ::testing::internal::CaptureStderr();
    const Status saved = store.setTexts("roots", {"/home/u", "/srv"});
    const std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(saved) << reason;
    EXPECT_NE(saved.error().find(reason), std::string::npos) << saved.error();
    EXPECT_NE(said.find(file_.string()), std::string::npos) << said;
    EXPECT_NE(said.find(reason), std::string::npos) << said;
    EXPECT_EQ(readAll(file_), before) << reason;
    // The single entry allowed is settings.json itself. This matters most for the write, sync and
    // rename steps, which fail once a temporary file has been created.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1)
        << "no temporary left after " << reason;

    // Memory keeps the change, and the next save that works writes it too.
    EXPECT_EQ(store.texts("roots"), (std::vector<std::string>{"/home/u", "/srv"}));
    // Only the flag is set now, yet the file must also gain "/srv" from the failed save: a save
    // writes the whole state, not just the latest change.
    ops.failing = FailingOps::kNone;
    ASSERT_TRUE(store.setBool("flag", true));
    EXPECT_EQ(json::parse(readAll(file_)), json({{"roots", {"/home/u", "/srv"}}, {"flag", true}}));
  }
}

}  // namespace
}  // namespace ferrow::app
