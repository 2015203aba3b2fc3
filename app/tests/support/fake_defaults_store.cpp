/*
 * Holds two JSON objects behind one mutex: values_, which changes at once, and saved_, which
 * follows when a write succeeds. Readers get copies made under the lock.
 */
#include "app/tests/support/fake_defaults_store.h"

namespace ferrow::app::testing {

void FakeDefaultsStore::put(const std::string& key, nlohmann::json value) {
  std::lock_guard lock(mu_);
  // Copied here first, because the next line moves the value away.
  values_[key] = value;
  saved_[key] = std::move(value);
}

void FakeDefaultsStore::failWrites(bool fail) {
  std::lock_guard lock(mu_);
  fail_ = fail;
}

int FakeDefaultsStore::writes() const {
  std::lock_guard lock(mu_);
  return writes_;
}

nlohmann::json FakeDefaultsStore::saved() const {
  std::lock_guard lock(mu_);
  return saved_;
}

nlohmann::json FakeDefaultsStore::values() const {
  std::lock_guard lock(mu_);
  return values_;
}

std::optional<nlohmann::json> FakeDefaultsStore::value(std::string_view key) const {
  std::lock_guard lock(mu_);
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return *it;
}

Status FakeDefaultsStore::store(std::string key, std::optional<nlohmann::json> value) {
  std::lock_guard lock(mu_);
  // Counted before the outcome is known, so failing writes count too.
  ++writes_;
  if (value) {
    values_[key] = std::move(*value);
  } else {
    values_.erase(key);
  }
  if (fail_) return fail("the fake store was told to fail");
  // Copies everything, so a successful write also saves what earlier failed writes left in
  // values_.
  saved_ = values_;
  return {};
}

}  // namespace ferrow::app::testing
