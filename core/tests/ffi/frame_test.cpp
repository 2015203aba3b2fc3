// What every export does with a null handle, a null or unreadable argument,
// and the open/close pair.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>

#include "ffi/ffi_support.h"

namespace ferrow::testing {
namespace {

// A text pointer whose first byte cannot be read: an export that touches it
// crashes the test.
class UnreadablePage {
 public:
  UnreadablePage() {
    size_ = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    page_ = ::mmap(nullptr, size_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    EXPECT_NE(page_, MAP_FAILED);
  }
  ~UnreadablePage() { ::munmap(page_, size_); }
  const char* text() const { return static_cast<const char*>(page_); }

 private:
  void* page_;
  size_t size_;
};

TEST(Frame, NullEngineAnswersEveryJsonExportWithoutReadingArguments) {
  UnreadablePage page;
  const char* t = page.text();
  const std::vector<std::pair<const char*, std::function<char*()>>> exports = {
      {"fw_configure", [&] { return fw_configure(nullptr, t); }},
      {"fw_scan_roots", [&] { return fw_scan_roots(nullptr); }},
      {"fw_apply_events", [&] { return fw_apply_events(nullptr, t); }},
      {"fw_index_content", [&] { return fw_index_content(nullptr, 50, 200); }},
      {"fw_search_names", [&] { return fw_search_names(nullptr, t, 10, 1); }},
      {"fw_search_content", [&] { return fw_search_content(nullptr, t, 10, 1); }},
      {"fw_search_apps", [&] { return fw_search_apps(nullptr, t, 10); }},
      {"fw_apps_refresh", [&] { return fw_apps_refresh(nullptr, t); }},
      {"fw_stats", [&] { return fw_stats(nullptr); }},
      {"fw_meta_get", [&] { return fw_meta_get(nullptr, t); }},
      {"fw_meta_set", [&] { return fw_meta_set(nullptr, t, t); }},
      {"fw_wipe", [&] { return fw_wipe(nullptr); }},
  };
  for (const auto& [name, call] : exports) {
    EXPECT_EQ(take(call()), R"({"error":"null engine"})") << name;
  }
}

TEST(Frame, ExportsWithoutResultIgnoreNullHandles) {
  fw_engine_close(nullptr);
  fw_string_free(nullptr);
  fw_cancel_indexing(nullptr);
  fw_set_paused(nullptr, true);
  fw_set_volume_online(nullptr, "/media/usb", false);
  fw_begin_query(nullptr, 7);
  SUCCEED();
}

TEST(Frame, OpenRefusesNullPathAndUncreatableFolder) {
  EXPECT_EQ(fw_engine_open(nullptr), nullptr);
  TempDir dir;
  std::string file = dir.write("plain-file", "x");
  EXPECT_EQ(fw_engine_open((file + "/index/index.sqlite").c_str()), nullptr);
  EXPECT_EQ(fw_engine_open(dir.path().c_str()), nullptr) << "a folder is no database";
}

TEST(Frame, OpenCreatesOwnerOnlyFolderAndFiles) {
  TempDir dir;
  std::string folder = dir.join("a/b/Ferrow");
  std::string db = folder + "/index.sqlite";
  FwEngine* engine = fw_engine_open(db.c_str());
  ASSERT_NE(engine, nullptr);
  auto mode = [](const std::string& path) {
    struct stat st{};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  };
  EXPECT_EQ(mode(folder), 0700u);
  EXPECT_EQ(mode(db), 0600u);
  for (const char* suffix : {"-wal", "-shm"}) {
    if (::access((db + suffix).c_str(), F_OK) == 0) {
      EXPECT_EQ(mode(db + suffix), 0600u) << suffix;
    }
  }
  fw_engine_close(engine);

  // An existing folder is restricted again on every opening.
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  engine = fw_engine_open(db.c_str());
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(mode(folder), 0700u);
  fw_engine_close(engine);
}

unsigned mode_of(const std::string& path) {
  struct stat st{};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Opening leaves alone the folders it does not own as its index folder: the
// folder asked to be a database, a shared folder with the sticky bit (as
// /tmp is), another user's folder, and a folder that only now receives a
// database. One that already held the database is its own.
TEST(Frame, OpenRestrictsOnlyItsOwnIndexFolder) {
  TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  const std::string shared = dir.mkdir("shared");
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  EXPECT_EQ(fw_engine_open(shared.c_str()), nullptr) << "a folder is no database";
  EXPECT_EQ(mode_of(dir.path()), 0755u);
  EXPECT_EQ(mode_of(shared), 01777u);

  const std::string docs = dir.mkdir("docs");
  const std::string other = dir.mkdir("other");
  ASSERT_EQ(::chmod(docs.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(other.c_str(), 0755), 0);
  const bool other_owned = ::chown(other.c_str(), 65534, 65534) == 0;  // only when run as root
  for (int opening = 1; opening <= 2; ++opening) {
    for (const std::string& folder : {shared, docs, other}) {
      FwEngine* engine = fw_engine_open((folder + "/index.sqlite").c_str());
      ASSERT_NE(engine, nullptr) << folder;
      fw_engine_close(engine);
    }
    EXPECT_EQ(mode_of(shared), 01777u) << opening;
    EXPECT_EQ(mode_of(docs), opening == 1 ? 0755u : 0700u) << opening;
    if (other_owned) {
      EXPECT_EQ(mode_of(other), 0755u) << opening;
    }
  }
}

TEST(Frame, InvalidUtf8InArgumentsBecomesReplacementCharacter) {
  OpenIndex index;
  ASSERT_NE(index.engine(), nullptr);
  EXPECT_EQ(index.meta_set("k\xff", "v\xc3(\xe2\x82"), R"({"ok":true})");
  EXPECT_EQ(index.meta_get("k\xef\xbf\xbd"), "{\"value\":\"v\xef\xbf\xbd(\xef\xbf\xbd\"}");
}

TEST(Frame, NullTextArgumentsAreTheEmptyText) {
  OpenIndex index;
  EXPECT_EQ(index.meta_get(nullptr), R"({"value":null})");
  EXPECT_EQ(index.meta_set(nullptr, nullptr), R"({"ok":true})");
  EXPECT_EQ(index.meta_get(""), R"({"value":""})");
}

}  // namespace
}  // namespace ferrow::testing
