/*
 * Times callables by the CPU clock of the calling thread and hands out the aligned buffers they
 * store into. Seconds add up per entry across iterations, while entry 0 also supplies each
 * iteration's manual time. A benchmark passing its state here therefore has to be registered with
 * UseManualTime.
 */
#include "Interleaved.h"

#include "ReferenceLoops.h"

#include <cstdlib>
#include <new>

#include <time.h>

namespace Bench {

namespace {

constexpr std::size_t BUFFER_ALIGNMENT = 64;

double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

} // namespace

void Interleaved(benchmark::State& state, const std::vector<TTimed>& entries, std::int64_t items)
{
    std::vector<double> seconds(entries.size(), 0.0);
    std::size_t first = 0;
    for (auto _ : state) {
        double measure = 0;
        for (std::size_t k = 0; k < entries.size(); ++k) {
            // With three entries and first at 1, the order is 1, 2, 0.
            const std::size_t i = (first + k) % entries.size();
            const double start = ThreadSeconds();
            entries[i].Run();
            // Makes the compiler treat memory as read here, so the stores cannot be dropped or
            // moved past the clock reading.
            benchmark::ClobberMemory();
            const double elapsed = ThreadSeconds() - start;
            seconds[i] += elapsed;
            if (i == 0)
                measure = elapsed;
        }
        state.SetIterationTime(measure);
        first = (first + 1) % entries.size();
    }
    // Entry 0 is already the iteration time; kAvgIterations divides each sum by the iteration
    // count.
    for (std::size_t i = 1; i < entries.size(); ++i)
        state.counters[entries[i].Counter] = benchmark::Counter(seconds[i], benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * items);
}

void TFreeBuffer::operator()(std::uint32_t* p) const
{
    std::free(p);
}

// The size is rounded up: 10 words take 40 bytes and get 64.
TBuffer RawBuffer(std::size_t words)
{
    // aligned_alloc wants a size that is a multiple of the alignment.
    const std::size_t bytes = (words * sizeof(std::uint32_t) + BUFFER_ALIGNMENT - 1) / BUFFER_ALIGNMENT * BUFFER_ALIGNMENT;
    TBuffer buffer(static_cast<std::uint32_t*>(std::aligned_alloc(BUFFER_ALIGNMENT, bytes)));
    if (!buffer)
        throw std::bad_alloc();
    StoreWords(buffer.get(), words, 0, 1);
    return buffer;
}

} // namespace Bench
