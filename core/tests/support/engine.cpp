/*
 * Opens a test's engine; a failed open marks the test failed but lets it run on with null.
 */
#include "support/engine.h"

#include <gtest/gtest.h>

namespace ferrow::testing {

std::unique_ptr<engine::Engine> open_engine(const TempDir& dir) {
  auto engine = engine::Engine::open(dir.join("index/index.sqlite"));
  EXPECT_TRUE(engine) << (engine ? "" : engine.error());
  return engine ? std::move(*engine) : nullptr;
}

}  // namespace ferrow::testing
