// CopyFile against cp on a 100 MB file, side by side. Both figures include
// flushing the copy to disk: CopyFile does it itself (fsync before the
// rename), cp is followed by an fsync of its copy. Prints the median of
// several runs of each, taking turns, and the ratio.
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

#include "tests/support/test_platform.h"
#include "services/file_services.h"
#include "services/library_state.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr size_t kSize = 100u * 1024 * 1024;
constexpr int kRuns = 7;

double Seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void MakeSource(const fs::path& p) {
    std::vector<char> chunk(1 << 20);
    uint32_t x = 12345;
    std::ofstream out(p, std::ios::binary);
    for (size_t done = 0; done < kSize; done += chunk.size()) {
        for (char& c : chunk) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
        out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    }
}

bool RunCp(const fs::path& from, const fs::path& to) {
    std::string a = from.string(), b = to.string();
    char* argv[] = {const_cast<char*>("cp"), const_cast<char*>("--"), a.data(), b.data(), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, "cp", nullptr, nullptr, argv, environ) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool Fsync(const fs::path& p) {
    int fd = ::open(p.c_str(), O_RDONLY);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main() {
    TempDir tmp;
    TestPlatform host(tmp.path());
    AttachLibrary(host);
    const fs::path src = tmp.path() / "SOURCE.BIN";
    const fs::path viaCopyFile = tmp.path() / "COPY1.BIN";
    const fs::path viaCp = tmp.path() / "COPY2.BIN";
    MakeSource(src);
    Fsync(src);

    // The two take turns at going first, and each starts on a quiet disk.
    std::vector<double> mine, theirs, cpOnly;
    for (int run = 0; run < 2 * kRuns; ++run) {
        const bool copyFileTurn = (run % 2 == 0) == (run / 2 % 2 == 0);
        fs::remove(copyFileTurn ? viaCopyFile : viaCp);
        ::sync();
        const double t0 = Seconds();
        if (copyFileTurn) {
            if (CopyFile("SOURCE.BIN", "COPY1.BIN") != 0) {
                std::fprintf(stderr, "CopyFile failed: %s\n", ErrorText(LastError()).c_str());
                return 1;
            }
            mine.push_back(Seconds() - t0);
            continue;
        }
        if (!RunCp(src, viaCp)) {
            std::fprintf(stderr, "cp failed\n");
            return 1;
        }
        const double t1 = Seconds();
        Fsync(viaCp);
        cpOnly.push_back(t1 - t0);
        theirs.push_back(Seconds() - t0);
    }
    if (fs::file_size(viaCopyFile) != kSize) {
        std::fprintf(stderr, "the copy has the wrong size\n");
        return 1;
    }
    const double a = Median(mine), b = Median(theirs);
    std::printf("copy of %zu MB, median of %d runs, in %s\n", kSize >> 20, kRuns, tmp.path().c_str());
    std::printf("  CopyFile (fsync included)      %8.1f ms\n", a * 1000);
    std::printf("  cp + fsync of the copy         %8.1f ms\n", b * 1000);
    std::printf("  (cp alone, data not flushed    %8.1f ms)\n", Median(cpOnly) * 1000);
    std::printf("  ratio CopyFile / (cp + fsync)  %8.2f\n", a / b);
    return 0;
}
