/*
 * Records each address and keeps its completion at the same index, so complete(i) answers the i-th
 * open().
 */
#include "app/tests/support/fake_url_opener.h"

#include <stdexcept>
#include <utility>

namespace ferrow::app::testing {

void FakeUrlOpener::open(std::string url, Completion done) {
  opened_.push_back(std::move(url));
  pending_.push_back(std::move(done));
}

void FakeUrlOpener::complete(size_t i, std::optional<UrlOpenError> error) {
  if (i >= pending_.size() || !pending_[i]) throw std::logic_error("no such request waiting");
  // Emptied before the call, so a repeated answer throws, even one made from inside done.
  auto done = std::exchange(pending_[i], nullptr);
  done(std::move(error));
}

}  // namespace ferrow::app::testing
