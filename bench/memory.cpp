// LZW against zlib (levels 1 and 6) on the same inputs, and the memory
// module's Copy and Set against memcpy and memset.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/ratios.h"
#include "core/kmod_memory.h"

namespace {

// Returns at most limit bytes, or an empty vector if the file cannot be opened. Whole 64 KiB
// blocks are appended, so the data can overshoot and is cut afterwards: with a limit of 100000,
// two full blocks give 131072 bytes, then 100000 remain.
std::vector<unsigned char> ReadFile(const std::string& path, size_t limit)
{
    std::vector<unsigned char> data;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        unsigned char buf[65536];
        size_t n;
        while (data.size() < limit && (n = std::fread(buf, 1, sizeof buf, f)) > 0)
            data.insert(data.end(), buf, buf + n);
        std::fclose(f);
    }
    if (data.size() > limit)
        data.resize(limit);
    return data;
}

// Inputs of 256 KiB: engine source text, machine code, and a picture-like
// byte pattern (rows of runs with slow gradients).
const std::vector<unsigned char>& Input(int which)
{
    // Each input is built on first use and kept; an empty vector means not built yet. The
    // benchmarks fetch their input before the timed loop, so building it is never measured.
    static std::vector<unsigned char> inputs[3];
    std::vector<unsigned char>& v = inputs[which];
    if (!v.empty())
        return v;
    const size_t size = 256 * 1024;
    if (which == 0) {
        const char* files[] = {"core/kmod_memory.cpp", "core/kmod_std.cpp", "core/kmod_input.cpp",
                               "core/chelper.cpp", "core/kmod_math.cpp"};
        // The list is repeated until there is enough text. If no file can be read, the vector is
        // still empty after a pass, and the filler of 'x' keeps the loop from running for ever.
        while (v.size() < size) {
            for (const char* f : files) {
                const auto part = ReadFile(std::string(ZZ_BENCH_SOURCE_DIR) + "/" + f, size);
                v.insert(v.end(), part.begin(), part.end());
            }
            if (v.empty())
                v.assign(size, 'x');
        }
        v.resize(size);
    } else if (which == 1) {
        // The running program serves as its own sample of machine code; if it is shorter than the
        // wanted size, zeros fill the rest.
        v = ReadFile("/proc/self/exe", size);
        v.resize(size, 0);
    } else {
        v.resize(size);
        for (size_t i = 0; i < size; i++) {
            // Rows are 640 bytes wide with runs of 40 equal bytes, and the value rises by one
            // every 8 rows. Byte 10320 is x = 80, y = 16, giving 2 * 16 + 2 = 34. Further down the
            // sum passes 255 and the mask wraps it.
            const size_t x = i % 640, y = i / 640;
            v[i] = static_cast<unsigned char>(((x / 40) * 16 + y / 8) & 0xFF);
        }
    }
    return v;
}

// In the order of Input's index, which is also the first benchmark argument.
const char* kNames[] = {"text", "binary", "picture"};

void BM_LzwCompress(benchmark::State& state)
{
    const auto& in = Input(int(state.range(0)));
    // No larger than the input, so a block that would not shrink has no room to spare; a failed
    // Compress is then counted at the raw size, a ratio of 100%.
    std::vector<unsigned char> out(in.size());
    uint32_t len = 0;
    for (auto _ : state) {
        // A new object each round, so its construction and destruction are part of the time. len
        // carries the room available in and the packed size out, and so has to be set again every
        // round.
        ClassKMemory memory;
        len = uint32_t(out.size());
        if (!memory.Compress(out.data(), len, in.data(), uint32_t(in.size())))
            len = uint32_t(in.size());  // stored raw
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
    // Packed size in percent of the input, smaller being better: 65536 bytes from 262144 show as
    // 25. It comes from the last round, whose input is the same as in the others.
    state.counters["ratio%"] = 100.0 * len / in.size();
    state.SetLabel(kNames[state.range(0)]);
}

void BM_LzwUncompress(benchmark::State& state)
{
    const auto& in = Input(int(state.range(0)));
    std::vector<unsigned char> block(in.size());
    uint32_t len = uint32_t(block.size());
    // Packing happens once, outside the timed loop. An input that does not compress leaves no
    // block to unpack, so the benchmark is skipped.
    ClassKMemory packer;
    if (!packer.Compress(block.data(), len, in.data(), uint32_t(in.size()))) {
        state.SkipWithError("input does not compress");
        return;
    }
    std::vector<unsigned char> out(in.size());
    for (auto _ : state) {
        ClassKMemory memory;
        uint32_t outLen = uint32_t(out.size());
        benchmark::DoNotOptimize(memory.UnCompress(out.data(), outLen, block.data(), len));
    }
    // Rates count unpacked bytes in both directions, so packing and unpacking, LZW and zlib, can
    // be compared directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
    state.SetLabel(kNames[state.range(0)]);
}

void BM_ZlibCompress(benchmark::State& state)
{
    const auto& in = Input(int(state.range(0)));
    const int level = int(state.range(1));
    // compressBound is zlib's worst case for this length, so even data that grows when packed has
    // room.
    std::vector<unsigned char> out(compressBound(in.size()));
    uint32_t len = 0;
    for (auto _ : state) {
        len = uint32_t(out.size());
        CZLib::Compress(out.data(), len, in.data(), uint32_t(in.size()), level);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
    state.counters["ratio%"] = 100.0 * len / in.size();
    state.SetLabel(std::string(kNames[state.range(0)]) + " level " + std::to_string(level));
}

void BM_ZlibUncompress(benchmark::State& state)
{
    const auto& in = Input(int(state.range(0)));
    const int level = int(state.range(1));
    std::vector<unsigned char> packed(compressBound(in.size()));
    uint32_t len = uint32_t(packed.size());
    CZLib::Compress(packed.data(), len, in.data(), uint32_t(in.size()), level);
    std::vector<unsigned char> out(in.size());
    for (auto _ : state) {
        // Reset every round, since the call takes it as the room available and may change it.
        uint32_t outLen = uint32_t(out.size());
        benchmark::DoNotOptimize(ClassKMemory::UnCompressZLib(out.data(), outLen, packed.data(), len));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
    state.SetLabel(std::string(kNames[state.range(0)]) + " level " + std::to_string(level));
}

void BM_Copy(benchmark::State& state)
{
    const size_t n = size_t(state.range(0));
    // Filling the vectors touches their pages before timing starts, so first-use page faults stay
    // out of the result. BM_Memcpy prepares its buffers in the same way.
    std::vector<unsigned char> a(n + 1, 1), b(n + 1, 2);
    for (auto _ : state) {
        ClassKMemory::Copy(b.data(), a.data(), int32_t(n));
        // Makes the compiler treat the written memory as read by someone, so the copy cannot be
        // dropped as unused.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}

void BM_Memcpy(benchmark::State& state)
{
    const size_t n = size_t(state.range(0));
    std::vector<unsigned char> a(n + 1, 1), b(n + 1, 2);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}

void BM_Set(benchmark::State& state)
{
    const size_t n = size_t(state.range(0));
    std::vector<unsigned char> a(n + 1);
    for (auto _ : state) {
        ClassKMemory::Set(a.data(), 0x5A, int32_t(n));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}

void BM_Memset(benchmark::State& state)
{
    const size_t n = size_t(state.range(0));
    std::vector<unsigned char> a(n + 1);
    for (auto _ : state) {
        std::memset(a.data(), 0x5A, n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}

// 16- and 32-bit pattern fills (pixel rows), from an odd address.
void BM_Set16Pattern(benchmark::State& state)
{
    const size_t n = size_t(state.range(0));
    // Starting one byte in, the fill ends at byte n, so the buffer must be longer than n; the
    // spare bytes cover the shift.
    std::vector<unsigned char> a(n + 2);
    for (auto _ : state) {
        // The count is in 16-bit units: an argument of 640 bytes fills 320 pixels. The rate is
        // still reported in bytes.
        ClassKMemory::Set16(a.data() + 1, 0xF81F, uint32_t(n / 2));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}

void BM_Set32Pattern(benchmark::State& state)
{
    const size_t n = size_t(state.range(0));
    std::vector<unsigned char> a(n + 4);
    for (auto _ : state) {
        // Here the count is in 32-bit units, so 1280 bytes are again a row of 320 pixels.
        ClassKMemory::Set32(a.data() + 1, 0x00FF8040, uint32_t(n / 4));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}

}  // namespace

BENCHMARK(BM_LzwCompress)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzwUncompress)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
// Each of the three inputs at levels 1 and 6, six runs in all.
BENCHMARK(BM_ZlibCompress)->ArgsProduct({{0, 1, 2}, {1, 6}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibUncompress)->ArgsProduct({{0, 1, 2}, {1, 6}})->Unit(benchmark::kMillisecond);
// Byte counts: a short block, 4 KiB and 153600, a full 320 x 240 picture at 16 bits.
BENCHMARK(BM_Copy)->Arg(64)->Arg(4096)->Arg(320 * 240 * 2);
BENCHMARK(BM_Memcpy)->Arg(64)->Arg(4096)->Arg(320 * 240 * 2);
BENCHMARK(BM_Set)->Arg(64)->Arg(4096)->Arg(320 * 240 * 2);
BENCHMARK(BM_Memset)->Arg(64)->Arg(4096)->Arg(320 * 240 * 2);
BENCHMARK(BM_Set16Pattern)->Arg(640)->Arg(320 * 240 * 2);
BENCHMARK(BM_Set32Pattern)->Arg(1280)->Arg(320 * 240 * 4);

// Runs during static initialisation and pairs results by name, so the inputs, levels and sizes
// here must match the registered arguments: "BM_LzwCompress/0" is set against
// "BM_ZlibCompress/0/1" and "BM_ZlibCompress/0/6". That gives 12 compression pairs and 6 for Copy
// and Set; the pattern fills have no counterpart.
static const int kRatios = [] {
    for (int input = 0; input <= 2; ++input) {
        const std::string at = "/" + std::to_string(input);
        for (int level : {1, 6}) {
            zzbench::Compare("BM_LzwCompress" + at, "BM_ZlibCompress" + at + "/" + std::to_string(level));
            zzbench::Compare("BM_LzwUncompress" + at, "BM_ZlibUncompress" + at + "/" + std::to_string(level));
        }
    }
    for (int size : {64, 4096, 320 * 240 * 2}) {
        zzbench::Compare("BM_Copy/" + std::to_string(size), "BM_Memcpy/" + std::to_string(size));
        zzbench::Compare("BM_Set/" + std::to_string(size), "BM_Memset/" + std::to_string(size));
    }
    return 0;
}();

ZZ_BENCH_MAIN()
