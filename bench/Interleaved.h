#pragma once

// Timing shared by the fill benchmarks (ours in bench_fill, the toolkits' in bench/peers).
//
// This machine is shared: a neighbour's load can halve the store rate for seconds at a time. So
// a measure and its references are timed back to back within every iteration, in rotating order,
// and each repetition's ratio compares runs that met the same load. They are timed by the CPU
// time of this thread, so that the time another process holds the core is not counted.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Bench {

struct TTimed {
    std::string Counter;  // empty for the measure itself, whose time is the benchmark's time
    std::function<void()> Run;
};

// Runs every entry once per iteration, starting at a different entry each time, and reports the
// first entry's time as the iteration's time and each other's mean time in seconds as a counter.
// `items` is the number of pixels one entry stores in one run.
void Interleaved(benchmark::State& state, const std::vector<TTimed>& entries, std::int64_t items);

struct TFreeBuffer {
    void operator()(std::uint32_t* p) const;
};
using TBuffer = std::unique_ptr<std::uint32_t, TFreeBuffer>;

// A raw buffer of `words` 32-bit words on a 64-byte boundary, as the work bitmap's own storage,
// touched once so that no page is faulted in while a loop is timed. Throws std::bad_alloc.
TBuffer RawBuffer(std::size_t words);

} // namespace Bench
