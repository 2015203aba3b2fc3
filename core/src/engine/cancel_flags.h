// The cancel flags of the indexing operations running on one engine (full
// scans, change batches, content batches), one flag each. A cancel raises
// every flag registered at that moment. An operation that starts later
// starts with its own flag clear, so a cancel asked for before it is
// forgotten; and an operation starting or ending leaves the flags of the
// others alone, so a content batch running beside a scan keeps a cancel
// meant for it.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace ferrow::engine {

class CancelFlags {
 public:
  // One operation's flag, registered while the scope lives. Any thread.
  class Scope {
   public:
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    ~Scope();
    // Raised by CancelFlags::raise_all(); readable from any thread.
    const std::atomic<bool>& flag() const { return *flag_; }
    bool raised() const { return flag_->load(); }

   private:
    friend class CancelFlags;
    Scope(CancelFlags& owner);
    CancelFlags& owner_;
    std::unique_ptr<std::atomic<bool>> flag_;  // a stable address for the walkers that read it
  };

  CancelFlags() = default;
  CancelFlags(const CancelFlags&) = delete;
  CancelFlags& operator=(const CancelFlags&) = delete;

  // Registers a new, clear flag. The scope must end before this object.
  [[nodiscard]] Scope enter();
  // Raises the flag of every operation registered now. Any thread.
  void raise_all();

 private:
  std::mutex mu_;  // taken alone
  std::vector<std::atomic<bool>*> running_;  // under mu_
};

}  // namespace ferrow::engine
