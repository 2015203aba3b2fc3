// The index the launcher bench searches: the name tree, the documents and a
// folder of the bench's own (a copy of the documents) that the content loop
// works through while keys are typed. Scanned once per corpus (a stamp names
// it); every content is then indexed to the end, carrying on from where an
// earlier run stopped; the catalogue of applications is read each run.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/shell/core.h"
#include "probes.h"

namespace ferrow::bench {

struct IndexOptions {
  std::string tree, docs, work;
  std::string stamp;  // names the corpora; a different one builds the index again
};

// Null on failure, with the reason on stderr. `report` gets the build's figures.
std::shared_ptr<app::Core> prepareIndex(const IndexOptions& options, nlohmann::json& report);

// The folder of new documents under `work`.
std::string newDocsFolder(const std::string& work);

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
