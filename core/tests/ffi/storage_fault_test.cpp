// The index's own storage failing under the engine: a full disk, an I/O
// error, a damaged file. None of it is blamed on a document, nothing is
// answered as if the index were fine, work is taken up again once the disk
// has room, and a damaged index is set aside and started again.
#include <sys/time.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include <gtest/gtest.h>

#include "ffi/ffi_support.h"
#include "ffi/index_file.h"
#include "support/faulty_disk.h"

namespace ferrow::testing {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

json call(char* reply) { return json::parse(take(reply)); }

void expect_fault(const json& reply, const std::string& fault) {
  EXPECT_TRUE(reply.contains("error")) << reply;
  EXPECT_EQ(reply.value("fault", ""), fault) << reply;
}

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// An index over dir/tree on a disk that fails when a test asks.
class FaultyIndex : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(engine, nullptr);
    configure();
  }
  ~FaultyIndex() override { fw_engine_close(engine); }

  void configure() {
    json config = {{"roots", {tree}}, {"cpu_target_percent", 100}};
    ASSERT_FALSE(call(fw_configure(engine, config.dump().c_str())).contains("error"));
  }
  json scan() { return call(fw_scan_roots(engine)); }
  json batch(uint32_t files = 50) { return call(fw_index_content(engine, files, 60'000)); }
  json stats() { return call(fw_stats(engine)); }
  json names(const std::string& query) { return call(fw_search_names(engine, query.c_str(), 200, 1)); }
  json content(const std::string& query) { return call(fw_search_content(engine, query.c_str(), 100, 1)); }
  int64_t in_state(int state) {
    return scalar(db_path, "SELECT count(*) FROM files WHERE content_state = " + std::to_string(state));
  }
  // doc0.txt (the oldest) to doc<n-1>.txt, each holding its own word, scanned.
  void documents(int n) {
    for (int i = 0; i < n; ++i) {
      std::string path = dir.write("tree/doc" + std::to_string(i) + ".txt", "the word" + std::to_string(i));
      struct timeval times[2] = {{1'700'000'000 + i, 0}, {1'700'000'000 + i, 0}};
      ASSERT_EQ(::utimes(path.c_str(), times), 0);
    }
    ASSERT_FALSE(scan().contains("error"));
  }
  // Everything indexed, the engine closed and opened again, so that the index
  // file itself holds every page.
  void settled() {
    documents(40);
    for (int d = 0; d < 20; ++d) {
      for (int f = 0; f < 20; ++f) dir.write("tree/d" + std::to_string(d) + "/name" + std::to_string(f) + ".bin");
    }
    ASSERT_FALSE(scan().contains("error"));
    ASSERT_EQ(batch(100)["remaining"], 0);
    fw_engine_close(engine);
    engine = fw_engine_open(db_path.c_str());
    ASSERT_NE(engine, nullptr);
  }

  TempDir dir;
  std::string db_path = dir.join("index/index.sqlite");
  std::string tree = dir.mkdir("tree");
  FaultyDisk disk{dir.join("index")};
  FwEngine* engine = fw_engine_open(db_path.c_str());
};

// ---- a full disk, an I/O error -----------------------------------------------

struct StoreFailure {
  const char* name;
  std::function<void(FaultyDisk&)> begin;
  std::function<void(FaultyDisk&)> end;
  const char* fault;
};

class StoreFails : public FaultyIndex, public ::testing::WithParamInterface<StoreFailure> {};

// A text that cannot be stored for the disk's sake leaves its document
// pending, never in the error state (from which nothing but a change of the
// file would bring it back), and the next batch with a working disk stores it.
TEST_P(StoreFails, DocumentStaysPendingAndIsIndexedOnceTheDiskWorks) {
  documents(3);
  ASSERT_EQ(batch(1)["indexed"], 1);  // doc2, and the queue's index built
  GetParam().begin(disk);
  expect_fault(batch(), GetParam().fault);
  GetParam().end(disk);
  EXPECT_EQ(in_state(3), 0);
  EXPECT_EQ(in_state(0), 2);
  json done = batch();
  EXPECT_EQ(done["indexed"], 2) << done;
  EXPECT_EQ(done["remaining"], 0);
  for (const char* word : {"word0", "word1", "word2"}) EXPECT_EQ(content(word)["total"], 1) << word;
}

INSTANTIATE_TEST_SUITE_P(
    Disk, StoreFails,
    ::testing::Values(
        // Room for the small write of an error state, but not for the text.
        StoreFailure{"OneWriteRefused", [](FaultyDisk& d) { d.refuse_writes(1); }, [](FaultyDisk&) {}, "disk_full"},
        StoreFailure{"IoError", [](FaultyDisk& d) { d.break_io(true); }, [](FaultyDisk& d) { d.break_io(false); },
                     "io_error"}),
    [](const auto& info) { return std::string(info.param.name); });

// While the disk stays full every batch says so and stops at once; the
// recent errors say it once, blaming no document; with room again every
// document is indexed.
TEST_F(FaultyIndex, FullDiskIsToldOnceAndEveryDocumentIsIndexedWhenRoomComesBack) {
  documents(4);
  ASSERT_EQ(batch(1)["indexed"], 1);
  disk.fill();
  for (int i = 0; i < 3; ++i) expect_fault(batch(), "disk_full");
  expect_fault(call(fw_apply_events(engine, json::array({{{"path", tree}, {"recursive", true}}}).dump().c_str())),
               "disk_full");
  json full = stats();
  EXPECT_EQ(full["recent_errors"], json({"database or disk is full"}));
  EXPECT_EQ(full["content_pending"], 3);
  EXPECT_EQ(full["errors"], 0);

  disk.make_room();
  EXPECT_EQ(batch()["indexed"], 3);
  for (const char* word : {"word0", "word1", "word2", "word3"}) EXPECT_EQ(content(word)["total"], 1) << word;
  disk.fill();
  expect_fault(scan(), "disk_full");
  EXPECT_EQ(stats()["recent_errors"].size(), 2u) << "a fault met again after a success is told again";
}

// A first scan that runs out of room keeps what it committed; the next scan
// with room completes the index, each entry once.
TEST_F(FaultyIndex, ScanStoppedByAFullDiskIsCompletedOnceThereIsRoom) {
  for (int d = 0; d < 60; ++d) {
    for (int f = 0; f < 60; ++f) dir.write("tree/d" + std::to_string(d) + "/file" + std::to_string(f) + ".bin");
  }
  disk.leave_room(250'000);  // the first commits, not the whole scan
  expect_fault(scan(), "disk_full");
  const int64_t partial = scalar(db_path, "SELECT count(*) FROM files");
  ASSERT_GT(partial, 0) << "the scan should have stopped part-way";
  ASSERT_LT(partial, 3661);

  disk.make_room();
  json done = scan();
  ASSERT_FALSE(done.contains("error")) << done;
  json counts = stats();
  EXPECT_EQ(counts["files"], 3600);
  EXPECT_EQ(counts["dirs"], 61);
  EXPECT_EQ(counts["recent_errors"], json({"database or disk is full"}));
  EXPECT_EQ(scalar(db_path, "SELECT count(*) FROM pragma_quick_check WHERE quick_check != 'ok'"), 0);
  EXPECT_EQ(names("file59.bin in:d59")["results"][0]["path"], tree + "/d59/file59.bin");
}

// ---- a damaged index -------------------------------------------------------------

struct Damage {
  const char* name;
  std::function<void(const std::string&)> apply;
};

void cut_in_half(const std::string& path) { fs::resize_file(path, fs::file_size(path) / 2); }

void scribble_in_the_middle(const std::string& path) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(static_cast<std::streamoff>(fs::file_size(path) / 2));
  std::mt19937 random(7);
  for (int i = 0; i < 16 * 1024; ++i) file.put(static_cast<char>(random()));
}

class Damaged : public FaultyIndex, public ::testing::WithParamInterface<Damage> {};

// Once any call has met the damage, every call that reads or writes the
// index answers so: no counts, no list, no success, and no row the damage
// kept from being brought up to date.
TEST_P(Damaged, EveryCallAnswersDamagedOnceTheDamageIsMet) {
  settled();
  GetParam().apply(db_path);
  dir.write("tree/new.txt", "fresh words");
  expect_fault(scan(), "damaged");
  const std::string event = json::array({{{"path", tree + "/new.txt"}}}).dump();
  const std::pair<const char*, std::function<char*()>> calls[] = {
      {"stats", [&] { return fw_stats(engine); }},
      {"names", [&] { return fw_search_names(engine, "doc", 200, 2); }},
      {"content", [&] { return fw_search_content(engine, "word1", 100, 2); }},
      {"meta get", [&] { return fw_meta_get(engine, "scan_gen"); }},
      {"meta set", [&] { return fw_meta_set(engine, "fsevents_last_id", "9"); }},
      {"events", [&] { return fw_apply_events(engine, event.c_str()); }},
      {"content batch", [&] { return fw_index_content(engine, 50, 1000); }},
      {"scan", [&] { return fw_scan_roots(engine); }},
  };
  for (const auto& [name, run] : calls) {
    SCOPED_TRACE(name);
    expect_fault(call(run()), "damaged");
  }
}

// Wiping a damaged index cannot be trusted to leave a sound one: the file
// is set aside with its log beside it, replacing an older set, and a new
// index with the configuration in force takes its place.
TEST_P(Damaged, WipeSetsTheIndexAsideAndStartsANewOne) {
  settled();
  GetParam().apply(db_path);
  const std::string damaged = file_bytes(db_path);
  const std::string aside = db_path + ".damaged";
  for (const char* suffix : {"", "-wal", "-shm"}) dir.write("index/index.sqlite.damaged" + std::string(suffix), "old");
  const bool had_wal = fs::exists(db_path + "-wal");

  json wiped = call(fw_wipe(engine));
  EXPECT_EQ(wiped, json({{"ok", true}, {"set_aside", aside}}));
  EXPECT_TRUE(file_bytes(aside) == damaged) << "the file set aside is the damaged one";
  for (const char* suffix : {"-wal", "-shm"}) {
    EXPECT_NE(file_bytes(aside + suffix), "old") << suffix << ": nothing of the older set stays";
  }
  EXPECT_EQ(fs::exists(aside + "-wal"), had_wal);

  EXPECT_NE(take(fw_meta_get(engine, "config")).find(tree), std::string::npos);
  json counts = scan();
  ASSERT_FALSE(counts.contains("error")) << counts;
  EXPECT_EQ(counts["files"], 440);
  EXPECT_EQ(batch(100)["indexed"], 40);
  EXPECT_EQ(content("word7")["total"], 1);
  EXPECT_EQ(names("name3.bin in:d4")["results"][0]["path"], tree + "/d4/name3.bin");
  EXPECT_EQ(stats()["files"], 440);
  EXPECT_EQ(call(fw_wipe(engine)), json({{"ok", true}})) << "a sound index is wiped as always";
}

// A new index that cannot be made (its disk full) leaves the damaged one in
// place, still answered as damaged, until the disk has room.
TEST_P(Damaged, WipeThatCannotMakeANewIndexKeepsTheOldOne) {
  settled();
  GetParam().apply(db_path);
  expect_fault(scan(), "damaged");
  disk.fill();
  const std::string damaged = file_bytes(db_path);
  expect_fault(call(fw_wipe(engine)), "disk_full");
  EXPECT_TRUE(file_bytes(db_path) == damaged) << "the damaged file is back in its place";
  EXPECT_FALSE(fs::exists(db_path + ".damaged"));
  expect_fault(stats(), "damaged");
  disk.make_room();
  EXPECT_EQ(call(fw_wipe(engine))["set_aside"], db_path + ".damaged");
  EXPECT_EQ(stats()["files"], 0);
}

INSTANTIATE_TEST_SUITE_P(Index, Damaged,
                         ::testing::Values(Damage{"CutInHalf", cut_in_half},
                                           Damage{"ScribbledInTheMiddle", scribble_in_the_middle}),
                         [](const auto& info) { return std::string(info.param.name); });

// The figures of an index cut short are an error, not zeros.
TEST_F(FaultyIndex, StatsOfAnIndexCutInHalfAreAnError) {
  settled();
  cut_in_half(db_path);
  expect_fault(stats(), "damaged");
}

// ---- at launch -------------------------------------------------------------------

// An index that cannot be opened is told apart from a folder that cannot
// be written: only the first is set aside, after which a new one opens.
TEST(Launch, IndexThatIsNoIndexIsProbedAsDamagedAndSetAside) {
  const std::pair<const char*, std::string> files[] = {
      {"words", std::string(10'000, 'w')},
      {"header only", std::string("SQLite format 3\0", 16) + std::string(84, '\x7f')},
  };
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    TempDir dir;
    const std::string db_path = dir.write("index/index.sqlite", bytes);
    ASSERT_EQ(fw_engine_open(db_path.c_str()), nullptr);
    expect_fault(call(fw_index_probe(db_path.c_str())), "damaged");
    dir.write("index/index.sqlite-wal", "stale log");

    EXPECT_EQ(call(fw_index_set_aside(db_path.c_str())),
              json({{"ok", true}, {"set_aside", db_path + ".damaged"}}));
    EXPECT_EQ(file_bytes(db_path + ".damaged"), bytes);
    EXPECT_EQ(file_bytes(db_path + ".damaged-wal"), "stale log");
    EXPECT_FALSE(fs::exists(db_path + "-wal"));
    EXPECT_EQ(call(fw_index_probe(db_path.c_str())), json({{"ok", true}}));
    FwEngine* engine = fw_engine_open(db_path.c_str());
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(call(fw_stats(engine))["files"], 0);
    fw_engine_close(engine);
  }
}

TEST(Launch, ProbeOfASoundIndexChangesNothing) {
  OpenIndex index;
  index.meta_set("fsevents_last_id", "7");
  EXPECT_EQ(call(fw_index_probe(index.db_path().c_str())), json({{"ok", true}}));
  EXPECT_EQ(index.meta_get("fsevents_last_id"), R"({"value":"7"})");
}

// Where a new file cannot help, the probe names no fault, and nothing is set
// aside.
TEST(Launch, FolderThatCannotHoldAnIndexIsNoFault) {
  TempDir dir;
  dir.write("blocked", "a file where the folder would be");
  dir.mkdir("folder/index.sqlite");
  for (const std::string& path : {dir.join("blocked/index.sqlite"), dir.join("folder/index.sqlite")}) {
    SCOPED_TRACE(path);
    json probe = call(fw_index_probe(path.c_str()));
    EXPECT_TRUE(probe.contains("error")) << probe;
    EXPECT_FALSE(probe.contains("fault")) << probe;
    EXPECT_TRUE(call(fw_index_set_aside(path.c_str())).contains("error"));
  }
  EXPECT_TRUE(fs::is_directory(dir.join("folder/index.sqlite")));
  EXPECT_TRUE(call(fw_index_set_aside(dir.join("missing.sqlite").c_str())).contains("error"));
  EXPECT_TRUE(call(fw_index_probe(nullptr)).contains("error"));
  EXPECT_TRUE(call(fw_index_set_aside(nullptr)).contains("error"));
}

// A full disk or one that fails to read is a fault of the disk: a new file
// would not help now, but may once the disk works.
TEST(Launch, ProbeNamesTheDisksFault) {
  TempDir dir;
  FaultyDisk disk(dir.join("index"));
  const std::string db_path = dir.join("index/index.sqlite");
  disk.fill();
  expect_fault(call(fw_index_probe(db_path.c_str())), "disk_full");
  disk.make_room();
  ASSERT_EQ(call(fw_index_probe(db_path.c_str())), json({{"ok", true}}));
  disk.break_io(true);
  expect_fault(call(fw_index_probe(db_path.c_str())), "io_error");
}

}  // namespace
}  // namespace ferrow::testing
