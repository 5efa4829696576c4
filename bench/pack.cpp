// Reading every entry of a pack of a few hundred entries (raw and zlib)
// beside reading the same bytes with one pread each (and inflating them with
// zlib's uncompress), and beside reading them from plain files.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <ftw.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/ratios.h"
#include "core/kmod_file.h"
#include "core/kmod_memory.h"

namespace {

// Index bound for the pack loops as well as the number of files written: one pass over the corpus
// is 300 * 8192 = 2,457,600 bytes.
constexpr int kEntries = 300;
constexpr size_t kEntrySize = 8192;

// Holds the same bytes three times in one temporary directory: a raw pack, a zlib pack and a plain
// file per entry. Entry i of either pack is names[i], because all three are filled in the same
// loop.
struct Corpus {
    std::string dir;
    std::vector<std::string> names;
    // Uncompressed total, counted once per entry, so each benchmark's byte rate refers to the data
    // delivered and not to the stored size.
    size_t bytes = 0;

    // There is no benchmark state to report to here, so a failed step aborts the process rather
    // than leave a partial corpus to be measured.
    Corpus() {
        // Must be a writable array: mkdtemp replaces the X's in place, and the result is copied
        // into dir.
        char pattern[] = "/tmp/zzbench_pack_XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        dir = pattern;
        ClassKFile raw, zlib;
        if (raw.PackNew((dir + "/raw.kpk").c_str(), "BNCH") != KERR_OK) std::abort();
        if (zlib.PackNew((dir + "/zlib.kpk").c_str(), "BNCH") != KERR_OK) std::abort();
        std::vector<unsigned char> data(kEntrySize);
        // Seeded once, outside the loop: entries differ from each other, yet each run produces the
        // same corpus.
        uint32_t x = 1;
        for (int i = 0; i < kEntries; ++i) {
            // Text-like bytes: compressible, but not trivially.
            for (size_t j = 0; j < data.size(); ++j) {
                // Unsigned wrap-around is intended. From x = 1 the first step gives 1103527590;
                // shifted right by 16 that is 16838, and 16838 % 16 = 6, so the first byte is 'g'.
                // The higher bits are taken because the low bits of such a generator repeat after
                // short periods.
                x = x * 1103515245u + 12345u;
                data[j] = static_cast<unsigned char>('a' + (x >> 16) % 16);
            }
            std::string name = "entry" + std::to_string(i) + ".dat";
            names.push_back(name);
            if (raw.PackAddFileData(name.c_str(), data.data(), kEntrySize, false, KPK_RAW, 0) != KERR_OK) std::abort();
            if (zlib.PackAddFileData(name.c_str(), data.data(), kEntrySize, false, KPK_ZLIB, 0) != KERR_OK) std::abort();
            FILE* f = fopen((dir + "/" + name).c_str(), "wb");
            if (!f || fwrite(data.data(), 1, data.size(), f) != data.size()) std::abort();
            fclose(f);
            bytes += kEntrySize;
        }
    }
    // FTW_DEPTH visits the files before their directory, which remove could not delete while it
    // still had contents. FTW_PHYS keeps the walk from following symbolic links. A nonzero result
    // from remove ends the walk.
    ~Corpus() {
        nftw(dir.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return remove(p); }, 16,
             FTW_DEPTH | FTW_PHYS);
    }
};

// Built on the first call, so a run that executes no benchmark writes no files, and destroyed at
// normal process exit. Callers fetch it before their timed loop, which keeps the building out of
// the figures.
Corpus& TheCorpus() {
    static Corpus corpus;
    return corpus;
}

// Shared body of the two by-index benchmarks. Opening the pack happens once, before timing; an
// iteration loads all the entries in index order.
void ReadPack(benchmark::State& state, const char* packName) {
    Corpus& c = TheCorpus();
    ClassKFile pack;
    if (!pack.Open((c.dir + "/" + packName).c_str(), KFILE_MODE_READ) || !pack.PackValid()) {
        state.SkipWithError("pack did not open");
        return;
    }
    for (auto _ : state) {
        for (int i = 0; i < kEntries; ++i) {
            // PackGetFileData hands back a block through this reference, and the caller releases
            // it with ClassKMemory::DeAlloc. The cost of a new buffer per entry is therefore part
            // of the time, as it is in PreadEntries.
            unsigned char* buffer = nullptr;
            uint32_t len = 0;
            if (pack.PackGetFileData(buffer, len, i) != KERR_OK) state.SkipWithError("entry did not load");
            benchmark::DoNotOptimize(buffer);
            ClassKMemory::DeAlloc(buffer);
        }
    }
    // Both factors are widened before multiplying so that the product is computed in 64 bits.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(c.bytes));
}

void BM_PackRawByIndex(benchmark::State& state) { ReadPack(state, "raw.kpk"); }
void BM_PackZlibByIndex(benchmark::State& state) { ReadPack(state, "zlib.kpk"); }

// Loading by name through a name index, as a game looking up its resources.
void BM_PackRawByNameWithIndex(benchmark::State& state) {
    Corpus& c = TheCorpus();
    ClassKFile pack;
    if (!pack.Open((c.dir + "/raw.kpk").c_str(), KFILE_MODE_READ)) {
        state.SkipWithError("pack did not open");
        return;
    }
    // Built before the timed loop, so only the loads by name are measured. The block belongs to
    // this function, which frees it after closing the pack.
    char* index = pack.PackBuildIndex();
    for (auto _ : state) {
        for (const std::string& name : c.names) {
            unsigned char* buffer = nullptr;
            uint32_t len = 0;
            if (pack.PackGetFileData(buffer, len, name.c_str()) != KERR_OK) state.SkipWithError("entry did not load");
            ClassKMemory::DeAlloc(buffer);
        }
    }
    pack.Close();
    ClassKMemory::DeAlloc(index);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(c.bytes));
}

// The same bytes from plain files through the file module (open, size,
// read, close for each).
void BM_PlainFilesFileModule(benchmark::State& state) {
    Corpus& c = TheCorpus();
    std::vector<std::string> paths;
    // Paths are joined ahead of the loop so that string building is not timed.
    for (const std::string& name : c.names) paths.push_back(c.dir + "/" + name);
    for (auto _ : state) {
        for (const std::string& path : paths) {
            ClassKFile file;
            if (!file.Open(path.c_str(), KFILE_MODE_READ)) state.SkipWithError("file did not open");
            // The size is asked of the file instead of taken from kEntrySize, so this query and
            // the allocation below count towards the time; the stdio variant has neither.
            uint32_t size = file.Size();
            unsigned char* buffer = static_cast<unsigned char*>(ClassKMemory::Alloc(size));
            if (!file.Read(buffer, size)) state.SkipWithError("file did not read");
            benchmark::DoNotOptimize(buffer);
            ClassKMemory::DeAlloc(buffer);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(c.bytes));
}

// And through the C library alone, for reference.
void BM_PlainFilesStdio(benchmark::State& state) {
    Corpus& c = TheCorpus();
    std::vector<std::string> paths;
    for (const std::string& name : c.names) paths.push_back(c.dir + "/" + name);
    // One buffer serves all files, which leaves opening, reading and closing as the measured work.
    std::vector<unsigned char> buffer(kEntrySize);
    for (auto _ : state) {
        for (const std::string& path : paths) {
            FILE* f = fopen(path.c_str(), "rb");
            if (!f || fread(buffer.data(), 1, buffer.size(), f) != buffer.size()) state.SkipWithError("read failed");
            if (f) fclose(f);
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(c.bytes));
}

// Where each entry's stored bytes lie, and how long they are.
struct Extent {
    uint32_t offset, stored, original;
};
// Any failure yields an empty vector, even after some entries were read, so the caller needs to
// test only for empty.
std::vector<Extent> Extents(const std::string& path) {
    ClassKFile pack;
    std::vector<Extent> out;
    if (!pack.Open(path.c_str(), KFILE_MODE_READ)) return out;
    for (int i = 0; i < kEntries; ++i) {
        KPK_FILEINFO info;
        if (!pack.PackGetFileInfo(&info, i, false)) return {};
        out.push_back({info.offset, info.storedsize, info.originalsize});
    }
    return out;
}

// The same bytes with one pread each into a new buffer, as a loader that
// knows every offset beforehand would take them; with inflate, zlib's
// uncompress of each stored blob into a buffer of its size.
void PreadEntries(benchmark::State& state, const char* packName, bool inflate) {
    Corpus& c = TheCorpus();
    const std::string path = c.dir + "/" + packName;
    const std::vector<Extent> extents = Extents(path);
    const int fd = open(path.c_str(), O_RDONLY);
    // One test covers both sources of failure; the descriptor may be open although the extents are
    // missing, hence the conditional close.
    if (extents.empty() || fd < 0) {
        state.SkipWithError("pack did not open");
        if (fd >= 0) close(fd);
        return;
    }
    for (auto _ : state) {
        for (const Extent& e : extents) {
            unsigned char* stored = static_cast<unsigned char*>(std::malloc(e.stored));
            // pread takes the offset itself, so no seek is needed between entries. A short read
            // also counts as a failure.
            if (pread(fd, stored, e.stored, e.offset) != ssize_t(e.stored)) state.SkipWithError("read failed");
            if (inflate) {
                unsigned char* out = static_cast<unsigned char*>(std::malloc(e.original));
                // Goes in as the capacity of out and comes back as the number of bytes produced.
                uLongf len = e.original;
                if (uncompress(out, &len, stored, e.stored) != Z_OK) state.SkipWithError("inflate failed");
                benchmark::DoNotOptimize(out);
                std::free(out);
            }
            benchmark::DoNotOptimize(stored);
            std::free(stored);
        }
    }
    close(fd);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(c.bytes));
}

void BM_PreadRaw(benchmark::State& state) { PreadEntries(state, "raw.kpk", false); }
void BM_PreadUncompressZlib(benchmark::State& state) { PreadEntries(state, "zlib.kpk", true); }

BENCHMARK(BM_PackRawByIndex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackZlibByIndex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackRawByNameWithIndex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainFilesFileModule)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainFilesStdio)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreadRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreadUncompressZlib)->Unit(benchmark::kMillisecond);
// The strings must equal the registered benchmark names, since the reporter looks times up by
// name. A pair with a side that did not run, for example through a filter, prints no line. Times
// of 1.5 ms and 1.0 ms print as 1.50.
ZZ_RATIO("BM_PackRawByIndex", "BM_PreadRaw");
ZZ_RATIO("BM_PackZlibByIndex", "BM_PreadUncompressZlib");
ZZ_RATIO("BM_PackRawByNameWithIndex", "BM_PreadRaw");
ZZ_RATIO("BM_PlainFilesFileModule", "BM_PlainFilesStdio");

}  // namespace

// Stands outside the unnamed namespace because it expands to the program's main.
ZZ_BENCH_MAIN()
