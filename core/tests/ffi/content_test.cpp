// Content batches through the header: documents scanned, extracted, stored
// and found by the words inside them; the outcomes and their states.
#include <sys/time.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "ffi/ffi_support.h"
#include "ffi/index_file.h"

namespace ferrow::testing {
namespace {

using nlohmann::json;

void set_mtime(const std::string& path, time_t secs) {
  struct timeval times[2] = {{secs, 0}, {secs, 0}};
  ASSERT_EQ(::utimes(path.c_str(), times), 0) << path;
}

class ContentTest : public TreeIndexTest {
 protected:
  void scan() {
    json counts = take_json(fw_scan_roots(index.engine()));
    ASSERT_FALSE(counts.contains("error")) << counts;
  }
  std::string batch(uint32_t files = 50) { return take(fw_index_content(index.engine(), files, 60'000)); }
  json batch_json(uint32_t files = 50) { return json::parse(batch(files)); }
  json content(const char* query) { return take_json(fw_search_content(index.engine(), query, 100, 1)); }
  int64_t state_of(const std::string& name) {
    return scalar(index.db_path(), "SELECT content_state FROM files WHERE name = '" + name + "'");
  }
  // From now on the database refuses to give any file that content state.
  void refuse_state(int state, const std::string& message) {
    sql(index.db_path(), "CREATE TRIGGER refuse_" + std::to_string(state) +
                             " BEFORE UPDATE OF content_state ON files WHEN new.content_state = " +
                             std::to_string(state) + " BEGIN SELECT RAISE(ABORT, '" + message + "'); END;");
  }
};

// The index a batch takes the newest pending files from is not kept while a
// first scan fills an empty index; the batch builds it.
TEST_F(ContentTest, BatchesReadTheQueueFromItsIndex) {
  index.dir().write("tree/notes.txt", "words");
  scan();
  batch();
  EXPECT_EQ(scalar(index.db_path(), "SELECT count(*) FROM sqlite_schema WHERE name = 'files_pending_recent'"), 1);
}

TEST_F(ContentTest, DocumentIsFoundByAWordInsideItAfterABatch) {
  index.dir().write("tree/notes.txt", "The quokka sleeps under the eucalyptus.");
  index.dir().write("tree/page.html", "<html><body><p>A wombat digs</p></body></html>");
  index.dir().write("tree/other.md", "nothing to see");
  scan();
  EXPECT_EQ(content("quokka")["total"], 0) << "nothing is found before a batch";

  std::string reply = batch();
  EXPECT_EQ(keys_in_text_order(reply), (std::vector<std::string>{"indexed", "ms", "remaining", "skipped"}));
  json counts = json::parse(reply);
  EXPECT_EQ(counts["indexed"], 3);
  EXPECT_EQ(counts["skipped"], 0);
  EXPECT_EQ(counts["remaining"], 0);
  EXPECT_GE(counts["ms"].get<double>(), 0.0);

  json found = content("quokka");
  ASSERT_EQ(found["total"], 1) << found;
  EXPECT_EQ(found["results"][0]["path"], tree + "/notes.txt");
  EXPECT_EQ(content("wombat")["results"][0]["name"], "page.html");
  json stats = index.stats();
  EXPECT_EQ(stats["content_indexed"], 3);
  EXPECT_EQ(stats["content_pending"], 0);
  json again = batch_json();
  again.erase("ms");
  EXPECT_EQ(again, json({{"indexed", 0}, {"remaining", 0}, {"skipped", 0}}));
}

// Each outcome of extraction becomes the file's content state; only files
// whose text was stored count as indexed, and only failures other than
// permission problems leave a message.
TEST_F(ContentTest, OutcomesBecomeContentStates) {
  index.dir().write("tree/plain.txt", "plain words");
  index.dir().write("tree/empty.txt", "");
  index.dir().write("tree/binary.txt", std::string("a\0b", 3));
  index.dir().write("tree/big.txt", std::string(4096, 'x'));
  index.dir().write("tree/gone.txt", "soon gone");
  ASSERT_EQ(index.configure(R"({"max_content_file_bytes":1000})").find("error"), std::string::npos);
  scan();
  std::filesystem::remove(tree + "/gone.txt");

  json counts = batch_json();
  EXPECT_EQ(counts["indexed"], 2) << counts;
  EXPECT_EQ(counts["skipped"], 2) << counts;
  EXPECT_EQ(counts["remaining"], 0);
  const std::vector<std::pair<std::string, int64_t>> states = {
      {"plain.txt", 1}, {"empty.txt", 1}, {"binary.txt", 2}, {"big.txt", 5}, {"gone.txt", 3}};
  for (const auto& [name, state] : states) EXPECT_EQ(state_of(name), state) << name;
  // An empty text is stored too, as an empty document with a blob of its own.
  EXPECT_EQ(scalar(index.db_path(),
                   "SELECT typeof(z) = 'blob' FROM texts WHERE id = (SELECT id FROM files WHERE name = 'empty.txt')"),
            1);
  EXPECT_EQ(index.stats()["recent_errors"],
            json::array({tree + "/gone.txt: No such file or directory (os error 2)"}));
}

TEST_F(ContentTest, NewestFilesFirstAndAtLeastOnePerBatch) {
  for (int i = 0; i < 3; ++i) {
    std::string path = index.dir().write("tree/f" + std::to_string(i) + ".txt", "word" + std::to_string(i));
    set_mtime(path, 1'600'000'000 + i * 100);
  }
  scan();
  json first = batch_json(0);
  EXPECT_EQ(first["indexed"], 1);
  EXPECT_EQ(first["remaining"], 2);
  EXPECT_EQ(state_of("f2.txt"), 1);
  EXPECT_EQ(batch_json(1)["remaining"], 1);
  EXPECT_EQ(state_of("f1.txt"), 1);
  EXPECT_EQ(state_of("f0.txt"), 0);
}

TEST_F(ContentTest, PausedBatchChangesNothingAndAnEarlierCancelIsForgotten) {
  index.dir().write("tree/a.txt", "alpha");
  scan();
  fw_set_paused(index.engine(), true);
  EXPECT_EQ(batch(), R"({"paused":true})");
  EXPECT_EQ(state_of("a.txt"), 0);
  fw_set_paused(index.engine(), false);  // cancel stays set until the next batch starts
  fw_cancel_indexing(index.engine());
  EXPECT_EQ(batch_json()["indexed"], 1);
}

// The text, its compressed copy and the indexed state are stored together:
// when any of them fails the document is not searchable, the file is marked
// as an error with the database's message, and it is not counted.
TEST_F(ContentTest, FailedStoreLeavesNoHalfStoredDocument) {
  index.dir().write("tree/a.txt", "aardvark");
  scan();
  refuse_state(1, "refused");
  json counts = batch_json();
  EXPECT_EQ(counts["indexed"], 0) << counts;
  EXPECT_EQ(counts["remaining"], 0);
  EXPECT_EQ(state_of("a.txt"), 3);
  EXPECT_EQ(scalar(index.db_path(), "SELECT count(*) FROM texts"), 0);
  EXPECT_EQ(content("aardvark")["total"], 0);
  EXPECT_EQ(index.stats()["recent_errors"], json::array({tree + "/a.txt: refused"}));
}

TEST_F(ContentTest, FailedStoreAndFailedErrorStateLeaveTheFilePending) {
  index.dir().write("tree/a.txt", "aardvark");
  scan();
  sql(index.db_path(), "CREATE TRIGGER refuse_texts BEFORE INSERT ON texts BEGIN SELECT RAISE(ABORT, 'no texts'); END;");
  refuse_state(3, "no errors");
  json counts = batch_json();
  EXPECT_EQ(counts["indexed"], 0);
  EXPECT_EQ(counts["remaining"], 1);
  EXPECT_EQ(state_of("a.txt"), 0);
  EXPECT_EQ(content("aardvark")["total"], 0);
}

// A skipped file counts as skipped whether or not its state could be
// written; unwritten, it stays pending for a later batch.
TEST_F(ContentTest, SkippedFileCountsEvenWhenItsStateIsNotWritten) {
  index.dir().write("tree/big.txt", std::string(4096, 'x'));
  ASSERT_EQ(index.configure(R"({"max_content_file_bytes":1000})").find("error"), std::string::npos);
  scan();
  refuse_state(5, "refused");
  json counts = batch_json();
  EXPECT_EQ(counts["skipped"], 1) << counts;
  EXPECT_EQ(counts["remaining"], 1) << counts;
  EXPECT_EQ(state_of("big.txt"), 0);
}

}  // namespace
}  // namespace ferrow::testing
