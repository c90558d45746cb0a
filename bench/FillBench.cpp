// The two timed fills of a run, each against what the machine does for the same work with no
// framework in between, plus the costs around them. Every loop writes into memory of the work
// bitmap's size and alignment, so all of them meet the same level of the memory hierarchy.
//
// This machine is shared: a neighbour's load can halve the store rate for seconds at a time. So
// a fill and its references are timed back to back within every iteration, in rotating order,
// and each repetition's ratio compares runs that met the same load. They are timed by the CPU
// time of this thread, so that the time another process holds the core is not counted.

#include "ReferenceLoops.h"

#include "app/frmMain.h"
#include "core/Exceptions.h"
#include "gfx/Bitmap.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <time.h>

namespace {

using frmMain::BMP_HEIGHT;
using frmMain::BMP_WIDTH;
using frmMain::FILL_COLOR;
using frmMain::PASSES;

constexpr std::size_t PIXELS = static_cast<std::size_t>(BMP_WIDTH) * BMP_HEIGHT;
constexpr std::int32_t RAW_PITCH = BMP_WIDTH * 4;
constexpr std::size_t BUFFER_ALIGNMENT = 64;  // as the bitmap's own storage

struct TFreeBuffer {
    void operator()(std::uint32_t* p) const { std::free(p); }
};
using TBuffer = std::unique_ptr<std::uint32_t, TFreeBuffer>;

// A raw buffer of the work bitmap's size and alignment, touched once so that no page is faulted
// in while a loop is timed.
TBuffer RawBuffer()
{
    TBuffer buffer(static_cast<std::uint32_t*>(std::aligned_alloc(BUFFER_ALIGNMENT, PIXELS * sizeof(std::uint32_t))));
    if (!buffer)
        throw Fw::EBitmapError("Cannot allocate the reference buffer");
    Bench::StoreWords(buffer.get(), PIXELS, 0, 1);
    return buffer;
}

// The work bitmap as the window makes it, its storage made by a first map as a run's is.
std::unique_ptr<Fw::TBitmap> WorkBitmap()
{
    auto bmp = std::make_unique<Fw::TBitmap>(BMP_WIDTH, BMP_HEIGHT);
    Fw::TBitmapData data;
    if (!bmp->Map(Fw::TMapAccess::maWrite, data))
        throw Fw::EBitmapError("Cannot map the work bitmap");
    bmp->Unmap(data);
    return bmp;
}

struct TTimed {
    std::string Counter;  // empty for the measure itself, whose time is the benchmark's time
    std::function<void()> Run;
};

double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Runs every entry once per iteration, starting at a different entry each time, and reports the
// first entry's time as the iteration's time and each other's mean time in seconds as a counter.
void Interleaved(benchmark::State& state, const std::vector<TTimed>& entries)
{
    std::vector<double> seconds(entries.size(), 0.0);
    std::size_t first = 0;
    for (auto _ : state) {
        double measure = 0;
        for (std::size_t k = 0; k < entries.size(); ++k) {
            const std::size_t i = (first + k) % entries.size();
            const double start = ThreadSeconds();
            entries[i].Run();
            benchmark::ClobberMemory();
            const double elapsed = ThreadSeconds() - start;
            seconds[i] += elapsed;
            if (i == 0)
                measure = elapsed;
        }
        state.SetIterationTime(measure);
        first = (first + 1) % entries.size();
    }
    for (std::size_t i = 1; i < entries.size(); ++i)
        state.counters[entries[i].Counter] = benchmark::Counter(seconds[i], benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * PASSES * PIXELS));
}

// 1. The direct fill, the very function the button runs (100 passes, each with its map and
// unmap), against the same 30,720,000 plain 32-bit stores in the same loops over a raw buffer.
// For the reader: the same stores as one flat loop with no rows, and the same 100 passes over
// the bitmap as bulk fills by the C library's vectorised wide memset, the memory limit that the
// run deliberately stays away from.
void DirectWrites(benchmark::State& state)
{
    const auto bmp = WorkBitmap();
    const auto buffer = RawBuffer();
    static_assert(sizeof(wchar_t) == sizeof(std::uint32_t), "wmemset must store 32-bit words");
    Interleaved(state, {
        {"", [&] {
             Fw::TBitmapData BmpData;
             frmMain::FillByDirectWrites(*bmp, BmpData);
         }},
        {"reference_s",
         [&] { Bench::StoreRows(buffer.get(), BMP_WIDTH, BMP_HEIGHT, RAW_PITCH, FILL_COLOR, PASSES); }},
        {"flat_s", [&] { Bench::StoreWords(buffer.get(), PIXELS, FILL_COLOR, PASSES); }},
        {"bulk_fill_s", [&] {
             Fw::TBitmapData BmpData;
             for (std::int32_t n = 1; n <= PASSES; ++n) {
                 if (!bmp->Map(Fw::TMapAccess::maWrite, BmpData))
                     throw Fw::EBitmapError("Cannot map the work bitmap");
                 std::wmemset(static_cast<wchar_t*>(BmpData.Data), static_cast<wchar_t>(FILL_COLOR), PIXELS);
                 bmp->Unmap(BmpData);
             }
         }},
    });
}

// 2. The SetPixel fill, the very function the button runs (one map, 100 passes of one SetPixel
// call per pixel, one unmap), against the same number of out-of-line calls that each store one
// word at pixel (x, y) of a raw buffer from its pitch; and, for the reader, against bare calls
// that are handed the row and store row[x].
void SetPixelCalls(benchmark::State& state)
{
    const auto bmp = WorkBitmap();
    const auto buffer = RawBuffer();
    Interleaved(state, {
        {"", [&] {
             Fw::TBitmapData BmpData;
             frmMain::FillBySetPixel(*bmp, BmpData);
         }},
        {"reference_s",
         [&] { Bench::CallPerPixel(buffer.get(), RAW_PITCH, BMP_WIDTH, BMP_HEIGHT, FILL_COLOR, PASSES); }},
        {"bare_calls_s", [&] { Bench::CallPerWord(buffer.get(), BMP_WIDTH, BMP_HEIGHT, FILL_COLOR, PASSES); }},
    });
}

// 3. One map and unmap of the work bitmap, as each pass of the direct fill makes them ...
void MapUnmapPair(benchmark::State& state)
{
    const auto bmp = WorkBitmap();
    Fw::TBitmapData BmpData;
    for (auto _ : state) {
        if (!bmp->Map(Fw::TMapAccess::maWrite, BmpData)) {
            state.SkipWithError("Map failed");
            break;
        }
        benchmark::DoNotOptimize(BmpData.Data);
        bmp->Unmap(BmpData);
    }
}

// ... against one pass of the reference stores over a buffer of the bitmap's size.
void StorePass(benchmark::State& state)
{
    const auto buffer = RawBuffer();
    for (auto _ : state) {
        Bench::StoreRows(buffer.get(), BMP_WIDTH, BMP_HEIGHT, RAW_PITCH, FILL_COLOR, 1);
        benchmark::ClobberMemory();
    }
}

// The interleaved benchmarks take one iteration per entry, so that each entry goes first once.
BENCHMARK(DirectWrites)->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SetPixelCalls)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(MapUnmapPair);
BENCHMARK(StorePass)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
