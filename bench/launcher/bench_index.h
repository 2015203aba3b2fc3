// The indexes the launcher bench searches, kept apart as the whole-system
// bench keeps them: the name tree in an index of its names only (its
// contents never indexed: about half the tree has document extensions, and
// reading them would take hours), and the documents with a folder of the
// bench's own (a copy of them, which the content loop works through while
// keys are typed) in an index of their contents, indexed to the end. Each is
// scanned once per corpus (a stamp names it); contents carry on from where
// an earlier run stopped; the catalogue of applications is read each run.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/launcher/core_search_backend.h"
#include "app/shell/core.h"
#include "probes.h"

namespace ferrow::bench {

struct IndexOptions {
  std::string tree, docs, work;
  // Name the corpora; a different one builds that corpus's index again.
  std::string tree_stamp, docs_stamp;
};

struct Indexes {
  std::shared_ptr<app::Core> names;    // the name tree and the applications
  std::shared_ptr<app::Core> content;  // the documents and the new ones
};

// None on failure, with the reason on stderr. `report` gets the build's figures.
std::optional<Indexes> prepareIndexes(const IndexOptions& options, nlohmann::json& report);

// The folder of new documents under `work`.
std::string newDocsFolder(const std::string& work);

// What the launcher searches: applications and names in the names index,
// contents in the content index; a new query generation begins in both.
class SplitSearchBackend final : public app::SearchBackend {
 public:
  explicit SplitSearchBackend(const Indexes& indexes) : names_(indexes.names), content_(indexes.content) {}

  void beginQuery(uint64_t generation) override;
  app::SearchOutcome searchApps(const std::string& text, uint32_t limit) override;
  app::SearchOutcome searchNames(const std::string& text, uint32_t limit, uint64_t generation) override;
  app::SearchOutcome searchContent(const std::string& text, uint32_t limit, uint64_t generation) override;

 private:
  app::CoreSearchBackend names_, content_;
};

// The application's content loop on a thread of its own: every file of the
// new-documents folder is touched and its change sent, then batches of 50
// files within 200 ms, 50 ms apart, until none remains; again until stopped.
class ContentLoop {
 public:
  ContentLoop(std::shared_ptr<app::Core> core, std::string folder, std::function<void(int64_t remaining)> progress);
  ~ContentLoop();
  void start();
  void stop();  // waits for the current batch
  nlohmann::json figures() const;

 private:
  void run();

  std::shared_ptr<app::Core> core_;
  std::string folder_;
  std::function<void(int64_t)> progress_;
  std::atomic<bool> running_{false};
  std::thread thread_;
  Latencies batches_;   // written by the thread, read after stop()
  int64_t files_ = 0;   // the same
};

}  // namespace ferrow::bench
