// Host files that are not regular files, as add and set read them: a pipe
// (a process substitution) is read to its end, a FIFO nobody writes to is
// given up after its silence, a folder is refused.
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "store/host_text.h"
#include "tests/support/temp_dir.h"

TEST(HostFile, APipeIsReadToItsEndAndASilentFifoIsGivenUp) {
    TempDir tmp;
    std::vector<std::string> lines;
    std::string error;

    int p[2];
    ASSERT_EQ(pipe(p), 0);
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));   // a writer that takes its time
        EXPECT_EQ(write(p[1], "ECHO one\nECHO two\n", 18), 18);
        close(p[1]);
    });
    EXPECT_TRUE(ReadHostText("/proc/self/fd/" + std::to_string(p[0]), HostEncoding::Utf8, lines, error, 2)) << error;
    writer.join();
    close(p[0]);
    EXPECT_EQ(lines, (std::vector<std::string>{"ECHO one", "ECHO two"}));

    EXPECT_TRUE(ReadHostText("/dev/null", HostEncoding::Utf8, lines, error, 2)) << error;
    EXPECT_TRUE(lines.empty());

    const std::string fifo = (tmp.path() / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(ReadHostText(fifo, HostEncoding::Utf8, lines, error, 0.5));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(error, fifo + ": not a regular file, and nothing came from it for 0.5 s");

    EXPECT_FALSE(ReadHostText(tmp.path().string(), HostEncoding::Utf8, lines, error, 2));
    EXPECT_EQ(error, tmp.path().string() + ": a folder, not a file");

    EXPECT_FALSE(ReadHostText("/dev/zero", HostEncoding::Utf8, lines, error, 2));
    EXPECT_EQ(error, "/dev/zero: larger than 1048576 bytes");
}
