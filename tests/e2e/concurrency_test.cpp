// Eight command lines at once on one drive folder: four writers (add, and
// select once the catalogue is full) and four readers (list, show). Each
// run either does its work or finds the drive in use (status 2) and
// touches nothing. At the end every add that was reported is there under
// its number and title, the catalogue is whole and no temporary file is
// left. BOOTDECK_CONCURRENCY_SECONDS sets the length (default 3).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/tmux_session.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using e2e::RunWithoutTerminal;

namespace {

double Seconds() {
    // Unset and empty both give 3 seconds. Text that is no number gives 0 from atof, which leaves
    // the threads next to no time to work.
    const char* s = std::getenv("BOOTDECK_CONCURRENCY_SECONDS");
    return s && *s ? std::atof(s) : 3.0;
}

// "  N * TITLE" lines of list: number to title; false for a line that is none.
bool ParseList(const std::string& out, std::map<int, std::string>& titles) {
    // Cleared first, so a caller never sees titles from an earlier call. Empty output is accepted
    // and leaves the map empty; the readers below check for that themselves.
    titles.clear();
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        int n = 0;
        char mark = 0;
        int used = 0;
        // The title starts at column 6: "  1 * DEFAULT" gives number 1 and "DEFAULT". On a line
        // without the star, %c picks up the title's first letter instead, which does no harm
        // because only the number is used. The length check keeps substr in range.
        if (std::sscanf(line.c_str(), "%3d %c%n", &n, &mark, &used) < 1 || line.size() < 6 || n < 1 || n > 50)
            return false;
        titles[n] = line.substr(6);
    }
    return true;
}

}  // namespace

TEST(Concurrency, EightCommandLinesOnOneDrive) {
    TempDir drive;
    drive.write("AUTOEXEC.BAT", "PROMPT $P$G\r\n");
    drive.write("CONFIG.SYS", "FILES=30\r\n");
    // The input files live outside the drive, so the closing look at the drive folder meets
    // nothing of theirs.
    TempDir host;
    host.write("a.bat", "ECHO added\n");
    host.write("c.sys", "FILES=40\n");
    const std::string d = drive.path().string();
    const std::string a = (host.path() / "a.bat").string(), c = (host.path() / "c.sys").string();

    // Guards added and faults, which the threads share; the counters are atomic and need no lock.
    std::mutex m;
    std::map<int, std::string> added;   // reported adds: number to title
    std::vector<std::string> faults;
    std::atomic<int> done{0}, busy{0}, reads{0};
    auto fault = [&](const std::string& what) {
        std::lock_guard<std::mutex> g(m);
        if (faults.size() < 20) faults.push_back(what);
    };
    // One deadline for all threads, tested only before a run starts, so the last runs may end a
    // little after it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(Seconds());
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // t is copied because the loop goes on changing it. What is captured by reference outlives
        // the threads, as they are joined below.
        threads.emplace_back([&, t] {
            for (int i = 0; std::chrono::steady_clock::now() < until; ++i) {
                const bool writer = t < 4;
                std::vector<std::string> args;
                // Thread and round make the title unique, as in "W2-17", so a title in the final
                // list points to one single add.
                const std::string title = "W" + std::to_string(t) + "-" + std::to_string(i);
                if (writer) {
                    // The lock covers the choice only, not the run, so that the programs really do
                    // compete for the drive. 49 adds and the default configuration make 50, the
                    // full catalogue; from then on the writers select 1 to 50 in turn.
                    std::lock_guard<std::mutex> g(m);
                    if (added.size() < 49) args = {"--drive", d, "add", "--title", title, "--autoexec", a, "--config", c};
                    else args = {"--drive", d, "select", std::to_string(1 + i % 50)};
                } else {
                    args = i % 2 ? std::vector<std::string>{"--drive", d, "list"}
                                 : std::vector<std::string>{"--drive", d, "show", "1"};
                }
                const auto r = RunWithoutTerminal(args, {}, drive.path(), 20);
                if (r.status == 2 && r.err.find("in use") != std::string::npos) {
                    ++busy;
                    continue;
                }
                // Several writers can choose add while 48 are recorded. One gets the last place
                // and the others are refused, which is correct behaviour. args[2] is the command,
                // after --drive and its folder.
                if (r.status == 1 && args[2] == "add" && r.err.find("50 configurations") != std::string::npos) continue;
                if (r.status != 0 && !(args[2] == "select" && r.status == 1)) {
                    fault(args[2] + ": status " + std::to_string(r.status) + ": " + r.err);
                    continue;
                }
                ++done;
                if (args[2] == "add") {
                    int n = 0;
                    if (std::sscanf(r.out.c_str(), "added configuration %d:", &n) != 1) fault("add said " + r.out);
                    std::lock_guard<std::mutex> g(m);
                    if (added.count(n)) fault("configuration " + std::to_string(n) + " reported twice");
                    added[n] = title;
                } else if (args[2] == "list") {
                    ++reads;
                    std::map<int, std::string> titles;
                    // The numbers are distinct and at least 1, so the largest equals the count
                    // only when they run from 1 without a gap: 1, 2, 4 has largest 4 but count 3.
                    if (!ParseList(r.out, titles) || titles.empty() || titles.rbegin()->first != static_cast<int>(titles.size()))
                        fault("list gave " + r.out);
                }
            }
        });
    }
    // After the joins no other thread is left, so added and faults are read without the lock.
    for (auto& th : threads) th.join();
    for (const auto& f : faults) ADD_FAILURE() << f;

    const auto r = RunWithoutTerminal({"--drive", d, "list"}, {}, drive.path());
    ASSERT_EQ(r.status, 0) << r.err;
    std::map<int, std::string> titles;
    ASSERT_TRUE(ParseList(r.out, titles)) << r.out;
    for (const auto& [n, title] : added) {
        EXPECT_EQ(titles[n], title) << "configuration " << n;
        EXPECT_TRUE(drive.exists("B_AUTO" + std::to_string(n) + ".bat")) << n;
        EXPECT_TRUE(drive.exists("B_conf" + std::to_string(n) + ".sys")) << n;
    }
    // The extra one is the default configuration, made from the pair the drive started with.
    EXPECT_EQ(titles.size(), added.size() + 1) << r.out;
    // Each record takes 42 bytes, so a full catalogue of 50 is 2,100 bytes.
    EXPECT_EQ(drive.read("B_CONFIG.DAT").size(), 42 * titles.size());
    for (const auto& e : fs::directory_iterator(drive.path()))
        EXPECT_NE(e.path().filename().string().rfind(".bootdeck-", 0), 0u) << e.path();
    std::printf("concurrency: %.0f s, %d commands done (%zu adds, %d lists), %d found the drive in use\n", Seconds(),
                done.load(), added.size(), reads.load(), busy.load());
}
