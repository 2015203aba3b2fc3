// The waits of a retry that keeps failing: the first wait, doubled after
// each failed try, never longer than the longest; back to the first once a
// try succeeded. Plain value; whoever owns it keeps it on one thread.
#pragma once

#include <algorithm>
#include <chrono>

#include "app/platform/executor.h"

namespace ferrow::app {

class RetryBackoff {
 public:
  RetryBackoff(Nanos first, Nanos longest) : first_(first), longest_(std::max(first, longest)), next_(first) {}

  // The wait before the next try; the one after it is twice as long.
  Nanos next() {
    const Nanos wait = next_;
    next_ = std::min(longest_, next_ * 2);
    return wait;
  }
  // A try succeeded: the next failure waits the first wait again.
  void reset() { next_ = first_; }

 private:
  Nanos first_;
  Nanos longest_;
  Nanos next_;
};

}  // namespace ferrow::app
