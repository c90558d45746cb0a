// The two timed fills of a run, each against what the machine does for the same work with no
// framework in between, plus the costs around them. Every loop writes into memory of the work
// bitmap's size and alignment, so all of them meet the same level of the memory hierarchy; each
// fill and its references are timed back to back (see Interleaved.h).

#include "Interleaved.h"
#include "ReferenceLoops.h"

#include "app/frmMain.h"
#include "core/Exceptions.h"
#include "gfx/Bitmap.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cwchar>
#include <memory>

namespace {

using Bench::Interleaved;
using frmMain::BMP_HEIGHT;
using frmMain::BMP_WIDTH;
using frmMain::FILL_COLOR;
using frmMain::PASSES;

constexpr std::size_t PIXELS = static_cast<std::size_t>(BMP_WIDTH) * BMP_HEIGHT;
constexpr std::int64_t ITEMS = static_cast<std::int64_t>(PASSES) * PIXELS;
constexpr std::int32_t RAW_PITCH = BMP_WIDTH * 4;

Bench::TBuffer RawBuffer()
{
    return Bench::RawBuffer(PIXELS);
}

// The work bitmap as the window makes it, its storage made by a first map as a run's is, and
// written once, as the raw buffers are: its pages are backed only when first written, and a
// timed loop that met them unbacked would count the system's page faults, not its stores (see
// FirstPass below for what those cost).
std::unique_ptr<Fw::TBitmap> WorkBitmap()
{
    auto bmp = std::make_unique<Fw::TBitmap>(BMP_WIDTH, BMP_HEIGHT);
    Fw::TBitmapData data;
    if (!bmp->Map(Fw::TMapAccess::maWrite, data))
        throw Fw::EBitmapError("Cannot map the work bitmap");
    Bench::StoreWords(static_cast<std::uint32_t*>(data.Data), PIXELS, 0, 1);
    bmp->Unmap(data);
    return bmp;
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
    }, ITEMS);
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
    }, ITEMS);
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

// 4. For the reader: the first pass over a new work bitmap, whose pages the system backs one by
// one as the stores first reach them (made, mapped, one pass of stores, unmapped, freed), against
// one pass over memory that is backed already. The difference is what a program's first run
// pays once; it varies far more between machines than the stores do (a virtual machine may take
// many microseconds for each page), which is why every timed loop above meets backed pages.
void FirstPass(benchmark::State& state)
{
    const auto buffer = RawBuffer();
    Interleaved(state, {
        {"", [&] {
             Fw::TBitmap fresh(BMP_WIDTH, BMP_HEIGHT);
             Fw::TBitmapData BmpData;
             if (!fresh.Map(Fw::TMapAccess::maWrite, BmpData))
                 throw Fw::EBitmapError("Cannot map a new bitmap");
             Bench::StoreRows(static_cast<std::uint32_t*>(BmpData.Data), BMP_WIDTH, BMP_HEIGHT, BmpData.Pitch,
                              FILL_COLOR, 1);
             fresh.Unmap(BmpData);
         }},
        {"backed_s", [&] { Bench::StoreRows(buffer.get(), BMP_WIDTH, BMP_HEIGHT, RAW_PITCH, FILL_COLOR, 1); }},
    }, static_cast<std::int64_t>(PIXELS));
}

// The interleaved benchmarks take one iteration per entry, so that each entry goes first once.
BENCHMARK(DirectWrites)->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SetPixelCalls)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(MapUnmapPair);
BENCHMARK(StorePass)->Unit(benchmark::kMicrosecond);
BENCHMARK(FirstPass)->Iterations(8)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
