/*
 * Lists raw pointers to flags that the scopes own, guarded by one mutex.
 */
#include "engine/cancel_flags.h"

#include <algorithm>

namespace ferrow::engine {

CancelFlags::Scope::Scope(CancelFlags& owner) : owner_(owner), flag_(std::make_unique<std::atomic<bool>>(false)) {
  std::lock_guard lock(owner_.mu_);
  owner_.running_.push_back(flag_.get());
}

CancelFlags::Scope::~Scope() {
  // Unlisting must precede the member's destruction, or raise_all could write to freed memory.
  std::lock_guard lock(owner_.mu_);
  std::erase(owner_.running_, flag_.get());
}

// Built in place, since Scope cannot be copied.
CancelFlags::Scope CancelFlags::enter() { return Scope(*this); }

void CancelFlags::raise_all() {
  std::lock_guard lock(mu_);
  for (std::atomic<bool>* flag : running_) flag->store(true);
}

}  // namespace ferrow::engine
