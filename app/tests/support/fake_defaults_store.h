// A defaults store in memory. Tests plant values of any JSON type with
// put(), count the writes, and can make writes fail: a failing write still
// changes the value in memory, as the file store's does, but not saved().
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "app/platform/defaults_store.h"

namespace ferrow::app::testing {

class FakeDefaultsStore final : public DefaultsStore {
 public:
  // Stores any JSON value as it is, without counting a write.
  void put(const std::string& key, nlohmann::json value);
  void failWrites(bool fail);

  int writes() const;
  // The values as of the last write that did not fail: what a new store
  // over the same file would read.
  nlohmann::json saved() const;
  nlohmann::json values() const;

 protected:
  std::optional<nlohmann::json> value(std::string_view key) const override;
  Status store(std::string key, std::optional<nlohmann::json> value) override;

 private:
  mutable std::mutex mu_;
  nlohmann::json values_ = nlohmann::json::object();  // guarded by mu_
  nlohmann::json saved_ = nlohmann::json::object();   // guarded by mu_
  int writes_ = 0;                                    // guarded by mu_
  bool fail_ = false;                                 // guarded by mu_
};

}  // namespace ferrow::app::testing
