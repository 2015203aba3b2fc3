// An engine on index/index.sqlite inside a test's folder.
#pragma once

#include <memory>

#include "engine/engine.h"
#include "support/temp_dir.h"

namespace ferrow::testing {

// Fails the test (and answers null) when the engine cannot be opened.
std::unique_ptr<engine::Engine> open_engine(const TempDir& dir);

}  // namespace ferrow::testing
