// What the diagnostics window costs the main thread every 2 seconds: the CPU
// time (getrusage), the uptime, and /proc/self/status read and parsed for the
// memory figure.
#include <benchmark/benchmark.h>

#include <fcntl.h>

#include "app/platform/process_usage.h"
#include "platform/file.h"

namespace {

using ferrow::app::LinuxProcessUsage;

void BM_MainThreadSample(benchmark::State& state) {
  const LinuxProcessUsage usage;
  for (auto _ : state) {
    benchmark::DoNotOptimize(usage.cpuSeconds());
    benchmark::DoNotOptimize(usage.uptimeSeconds());
    benchmark::DoNotOptimize(usage.memoryBytes());
  }
}
BENCHMARK(BM_MainThreadSample);

void BM_CpuSeconds(benchmark::State& state) {
  const LinuxProcessUsage usage;
  for (auto _ : state) benchmark::DoNotOptimize(usage.cpuSeconds());
}
BENCHMARK(BM_CpuSeconds);

void BM_MemoryBytes(benchmark::State& state) {
  const LinuxProcessUsage usage;
  for (auto _ : state) benchmark::DoNotOptimize(usage.memoryBytes());
}
BENCHMARK(BM_MemoryBytes);

void BM_ParseProcStatus(benchmark::State& state) {
  const ferrow::platform::UniqueFd fd(::open("/proc/self/status", O_RDONLY | O_CLOEXEC));
  const std::string text = ferrow::platform::read_at_most(fd.get(), 1 << 16).value_or("");
  for (auto _ : state) benchmark::DoNotOptimize(ferrow::app::memoryFromProcStatus(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseProcStatus);

}  // namespace
