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

// A file in another charset is read as the UTF-8 it converts to: what code
// page 437 holds comes in, what it lacks is named, bytes that are not of the
// charset are placed.
TEST(HostFile, ANamedCharsetConvertsThroughUtf8) {
    struct Case {
        std::string bytes, charset;
        std::vector<std::string> lines;
        std::string error;
    } cases[] = {
        {"ECHO Syst\xE8me pr\xEAt\r\nREM \xE9\r\n", "WINDOWS-1252", {"ECHO Syst\x8Ame pr\x88t", "REM \x82"}, ""},
        {"ECHO ok\r\nREM \x80 sign\r\n", "WINDOWS-1252", {}, "line 2, column 5: '\xE2\x82\xAC' is a character that code page 437 lacks"},
        {"ok\n\x81", "WINDOWS-1252", {}, "line 2, column 1: not WINDOWS-1252"},
        {std::string("E\0C\0H\0O\0\n\0", 10), "UTF-16LE", {"ECHO"}, ""},
        {"caf\x82\r\n", "ibm437", {"caf\x82"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        std::vector<std::string> lines;
        std::string error;
        EXPECT_EQ(HostTextLines(c.bytes, EncodingNamed(c.charset), lines, error), c.error.empty()) << error;
        EXPECT_EQ(error, c.error);
        if (c.error.empty()) {
            EXPECT_EQ(lines, c.lines);
        }
    }
}
