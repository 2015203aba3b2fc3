// Reads of the launch, of the tab and a switch at once, on real threads:
// the defaults store is written from the workers, as it is in the
// application.
#include <gtest/gtest.h>

#include <QThread>

#include "app/platform/serial_queue.h"
#include "app/tests/settings/spotlight_harness.h"

namespace ferrow::app {
namespace {

TEST(SpotlightControlConcurrencyTest, ReadsAndASwitchOverlap) {
  testing::SpotlightHarness h({{"a", true}, {"b", false}}, {{"baloo", true}});
  std::vector<std::unique_ptr<SerialQueue>> queues;
  for (int i = 0; i < 4; ++i) queues.push_back(std::make_unique<SerialQueue>("spotlight-" + std::to_string(i)));
  std::optional<QString> answer = QString("not run");
  queues[0]->post([&] { answer = h.control.disable(); });
  for (int round = 0; round < 20; ++round) {
    for (size_t i = 1; i < queues.size(); ++i) queues[i]->post([&] { h.control.readState(); });
  }
  for (auto& queue : queues) ASSERT_TRUE(queue->shutdown(std::chrono::seconds(30)));

  EXPECT_EQ(answer, std::nullopt);
  EXPECT_EQ(h.prior(), nlohmann::json({{"a", true}, {"b", false}, {"baloo", true}}));
  const auto cached = h.control.cachedState();
  EXPECT_EQ(cached.size(), 3u);  // some read's whole answer, never a mix of halves
  EXPECT_EQ(h.control.restore(), std::nullopt);
  EXPECT_EQ(h.first_backend.state(), (std::vector<VolumeState>{{"a", true}, {"b", false}}));
}

}  // namespace
}  // namespace ferrow::app
