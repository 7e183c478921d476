// CopyFile against cp on a 100 MB file, side by side (Google Benchmark,
// repetitions of the two interleaved). Both figures include flushing the
// copy to disk: CopyFile does it itself (fsync before the rename), cp is
// followed by an fsync of its copy. Ends with the ratio of the medians.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/bench_timing.h"
#include "tests/support/test_platform.h"
#include "services/file_services.h"
#include "services/library_state.h"

// POSIX leaves it to the program to declare this.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// A whole number of the 1 MiB chunks MakeSource writes, exactly 100, so the file comes out at this
// size.
constexpr size_t kSize = 100u * 1024 * 1024;
constexpr int kRuns = 7;

void MakeSource(const fs::path& p) {
    std::vector<char> chunk(1 << 20);
    uint32_t x = 12345;
    std::ofstream out(p, std::ios::binary);
    for (size_t done = 0; done < kSize; done += chunk.size()) {
        // The state wraps modulo 2^32 and its top byte is used: from 12345 the first byte is 0xD3.
        // The state carries on from chunk to chunk, and the fixed seed gives the same file on
        // every run.
        for (char& c : chunk) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
        out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    }
}

bool RunCp(const fs::path& from, const fs::path& to) {
    std::string a = from.string(), b = to.string();
    // The "--" ends cp's options, so a path starting with a dash is still taken as a path.
    char* argv[] = {const_cast<char*>("cp"), const_cast<char*>("--"), a.data(), b.data(), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, "cp", nullptr, nullptr, argv, environ) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal counts as a failure too, not just a nonzero exit code.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool Fsync(const fs::path& p) {
    // Read-only is enough: fsync flushes the file's data whichever descriptor wrote it.
    int fd = ::open(p.c_str(), O_RDONLY);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

struct Files {
    fs::path dir, src, viaCopyFile, viaCp;
};
// Points at a local of main, set before the benchmarks run, because a benchmark function receives
// only its State.
const Files* gFiles = nullptr;
// Seconds per copy, kept apart from the library's own report for the ratio main prints.
std::vector<double> gMine, gTheirs;

// Each copy starts on a quiet disk, its target gone.
void Fresh(const fs::path& target) {
    // A target that does not exist yet, as on the first run, is no error here.
    fs::remove(target);
    ::sync();
}

void BM_CopyFile(benchmark::State& state) {
    for (auto _ : state) {
        Fresh(gFiles->viaCopyFile);
        // The clock starts after Fresh, so removing the old copy and syncing are not counted.
        const double t0 = Now();
        if (CopyFile("SOURCE.BIN", "COPY1.BIN") != 0) {
            state.SkipWithError(("CopyFile failed: " + ErrorText(LastError())).c_str());
            break;
        }
        const double t = Now() - t0;
        state.SetIterationTime(t);
        gMine.push_back(t);
    }
    // Checked outside the timed part, and skipped if no copy exists, so a failed CopyFile keeps
    // its own message.
    if (fs::exists(gFiles->viaCopyFile) && fs::file_size(gFiles->viaCopyFile) != kSize)
        state.SkipWithError("the copy has the wrong size");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

void BM_CpAndFsync(benchmark::State& state) {
    for (auto _ : state) {
        Fresh(gFiles->viaCp);
        const double t0 = Now();
        // The flush is inside the timed part and runs only if cp succeeded.
        if (!RunCp(gFiles->src, gFiles->viaCp) || !Fsync(gFiles->viaCp)) {
            state.SkipWithError("cp failed");
            break;
        }
        const double t = Now() - t0;
        state.SetIterationTime(t);
        gTheirs.push_back(t);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

// Each repetition is a single copy, so seven of them give seven times. Manual time makes the
// report use SetIterationTime instead of the whole loop, which includes Fresh.
BENCHMARK(BM_CopyFile)->UseManualTime()->Iterations(1)->Repetitions(kRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CpAndFsync)->UseManualTime()->Iterations(1)->Repetitions(kRuns)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    TempDir tmp;
    TestPlatform host(tmp.path());
    AttachLibrary(host);
    Files files{tmp.path(), tmp.path() / "SOURCE.BIN", tmp.path() / "COPY1.BIN", tmp.path() / "COPY2.BIN"};
    gFiles = &files;
    MakeSource(files.src);
    // Flushed now so that writing out the source does not fall into a measured copy.
    Fsync(files.src);

    // The two take turns: their repetitions are interleaved.
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::string aggregates = "--benchmark_report_aggregates_only=true";
    std::vector<char*> args(argv, argv + argc);
    // Inserted right after the program name, ahead of the user's own arguments.
    args.insert(args.begin() + 1, {interleave.data(), aggregates.data()});
    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A filter on the command line can leave one side without times, and then there is no ratio to
    // print.
    if (gMine.empty() || gTheirs.empty()) return 1;
    // A ratio below 1 means CopyFile was faster; the shift turns bytes into 100 MB.
    std::printf("copy of %zu MB in %s: CopyFile / (cp + fsync), medians, %.2f\n", kSize >> 20,
                tmp.path().c_str(), Median(gMine) / Median(gTheirs));
    return 0;
}
