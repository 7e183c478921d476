/*
 * Runs the file services on a temporary folder that plays the drive, and compares return values,
 * LastError and the state left on disk. The library is given DOS-style names in mixed case, while
 * the fixture's helpers use the exact on-disk spelling and so check it independently. Failures
 * come from fault budgets on host.drive(), cleared write permission, folders in the place of files
 * and a small tmpfs. Comparing whole directory listings also shows up temporary files left behind.
 * The error texts and the restart report are checked at the end.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/support/test_machine.h"
#include "services/file_services.h"
#include "services/library_state.h"

namespace fs = std::filesystem;

namespace {

// GoogleTest builds a new fixture object for each test, so files written by one test are not there
// for the next.
struct Files : TestMachine<>, ::testing::Test {

    // Takes the real, case-sensitive path with forward slashes and goes around the library's own
    // name lookup.
    fs::path at(const std::string& rel) const { return tmp.path() / rel; }

    // Returns names as they are spelled on disk, in a set so that directory order does not matter.
    // Subfolders are listed but not entered.
    std::set<std::string> entries(const std::string& rel = "") const {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(at(rel))) out.insert(e.path().filename().string());
        return out;
    }

    // Clears the write bit for owner, group and others and leaves the remaining bits alone. The
    // services are expected to treat such a file as read-only.
    void makeReadOnly(const std::string& rel) const {
        fs::permissions(at(rel), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    }

    timespec mtime(const std::string& rel) const {
        struct stat st;
        EXPECT_EQ(::stat(at(rel).c_str(), &st), 0) << rel;
        return st.st_mtim;
    }

    // Sets access and modification time to the same value. The function must return void because
    // ASSERT_EQ leaves it with a plain return.
    void setMtime(const std::string& rel, time_t seconds, long nanos) const {
        timespec times[2] = {{seconds, nanos}, {seconds, nanos}};
        ASSERT_EQ(::utimensat(AT_FDCWD, at(rel).c_str(), times, 0), 0);
    }
};

// Builds repeatable test data in which misplaced blocks show. With i * 7 alone the bytes would
// repeat every 256; the i / 251 term shifts them, so s[0] is 0 while s[256] is (1792 + 1) & 0xFF =
// 1.
std::string Pattern(size_t size) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return s;
}

}  // namespace

// The result is -1 for a file that exists and 0 otherwise; LastError tells the kinds of "no"
// apart. A plain miss leaves 0, a missing folder gives kPathNotFound, and an empty name gives -1.
TEST_F(Files, FileExistsAnswersForFilesOnlyWithWildcardsAndErrors) {
    tmp.write("AUTOEXEC.BAT", "a");
    tmp.write("Util/Notes.txt", "n");
    tmp.write("Util/README", "r");
    fs::create_directory(at("Empty"));
    ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0644), 0);
    fs::create_symlink("AUTOEXEC.BAT", at("link.bat"));
    // This link leads out of the drive's folder, so it must be reported as not found even where
    // the target exists. The link above stays inside and counts as a file.
    fs::create_symlink("/etc/passwd", at("Util/outside.txt"));

    struct Case {
        const char* name;
        int result;
        int error;
    } cases[] = {
        {"autoexec.bat", -1, 0},
        {"C:\\AUTOEXEC.BAT\\", -1, 0},        // the trailing backslash is dropped
        {"UTIL", 0, 0},                        // a folder is not a file
        {"util\\", 0, 0},
        {"pipe", 0, 0},
        {"link.bat", -1, 0},
        {"util\\outside.txt", 0, dos::kPathNotFound},
        {"*.BAT", -1, 0},
        {"*.SYS", 0, 0},
        {"UTIL\\*.TXT", -1, 0},
        {"util\\n?tes.*", -1, 0},
        {"util\\readme.*", -1, 0},             // ".*" also matches no extension
        {"util\\*.t", 0, 0},
        {"\\empty\\*.*", 0, 0},
        {"*\\notes.txt", 0, dos::kPathNotFound},
        {"missing.txt", 0, 0},
        {"\\nofolder\\x.txt", 0, dos::kPathNotFound},
        {"D:\\AUTOEXEC.BAT", 0, dos::kInvalidDrive},
        {"", 0, -1},
    };
    for (const auto& c : cases) {
        // A stale value shows that the call sets the error itself, also when it is 0.
        SetLastError(99);
        EXPECT_EQ(FileExists(c.name), c.result) << c.name;
        EXPECT_EQ(LastError(), c.error) << c.name;
    }
}

TEST_F(Files, CopyKeepsBytesReadOnlyAttributeAndTimeWithEveryBuffer) {
    const std::string bytes = Pattern(100000);
    tmp.write("SOURCE.BIN", bytes);
    makeReadOnly("SOURCE.BIN");
    // This has to come after the write, which would set a new time. The odd nanoseconds show
    // whether the copy keeps the full precision or only whole seconds.
    setMtime("SOURCE.BIN", 700000000, 123456789);
    // In the kernel; then through the large block, the small one, and the
    // scratch area when memory is short (a fault budget that is never spent
    // takes the buffered path).
    for (size_t limit : {size_t{1}, SIZE_MAX, size_t{20000}, size_t{0}}) {
        SCOPED_TRACE(limit);
        // Each pass must create the copy anew. The one from the pass before is read-only and would
        // be refused as a destination.
        fs::remove(at("copy.bin"));
        // The limit 1 is only a marker for the first pass: it turns into no fault budget and
        // unlimited memory. The other passes get a budget of 2^40 bytes, far above the 100000 in
        // the file.
        host.drive().faults.readBudget = limit == 1 ? -1 : int64_t{1} << 40;
        Library().memoryLimit = limit == 1 ? SIZE_MAX : limit;
        ASSERT_EQ(CopyFile("source.bin", "copy.bin"), 0);
        EXPECT_EQ(LastError(), 0);
        EXPECT_EQ(tmp.read("copy.bin"), bytes);
        // Equal permissions mean that the missing write bits came across too.
        EXPECT_EQ(fs::status(at("copy.bin")).permissions(), fs::status(at("SOURCE.BIN")).permissions());
        timespec t = mtime("copy.bin");
        EXPECT_EQ(t.tv_sec, 700000000);
        EXPECT_EQ(t.tv_nsec, 123456789);
        EXPECT_EQ(entries(), (std::set<std::string>{"SOURCE.BIN", "copy.bin"}));
        // The copy buffer went back to the library.
        EXPECT_EQ(Library().blocks.size(), 0u);
    }
}

TEST_F(Files, CopyNeverCarriesSetIdBits) {
    // One copy creates its destination and the other replaces an existing file, since the mode
    // could be set differently in the two cases.
    tmp.write("SOURCE.BAT", "x");
    tmp.write("DEST.BAT", "old");
    // The execute bit is added along with the set-id bits to show that the copy drops only the
    // latter and does not simply fall back to a default mode.
    fs::permissions(at("SOURCE.BAT"), fs::perms::set_uid | fs::perms::set_gid | fs::perms::owner_exec,
                    fs::perm_options::add);
    ASSERT_EQ(CopyFile("source.bat", "new.bat"), 0);
    ASSERT_EQ(CopyFile("source.bat", "dest.bat"), 0);
    // The new file takes the caller's spelling, while the replaced one keeps the spelling it had
    // on disk.
    for (const char* name : {"new.bat", "DEST.BAT"}) {
        fs::perms p = fs::status(at(name)).permissions();
        EXPECT_EQ(p & (fs::perms::set_uid | fs::perms::set_gid), fs::perms::none) << name;
        EXPECT_NE(p & fs::perms::owner_exec, fs::perms::none) << name;
    }
}

TEST_F(Files, CopyReplacesTheFileUnderItsOnDiskSpellingAndThroughALink) {
    tmp.write("B_AUTO2.BAT", "new contents\r\n");
    tmp.write("AUTOEXEC.BAT", "old");
    ASSERT_EQ(CopyFile("B_auto2.bat", "autoexec.bat"), 0);
    EXPECT_EQ(tmp.read("AUTOEXEC.BAT"), "new contents\r\n");
    // On a case-sensitive file system a careless copy would create a second file named
    // autoexec.bat next to the old one.
    EXPECT_EQ(entries(), (std::set<std::string>{"AUTOEXEC.BAT", "B_AUTO2.BAT"}));

    tmp.write("real/CONFIG.SYS", "old");
    fs::create_symlink("real/CONFIG.SYS", at("CONFIG.SYS"));
    ASSERT_EQ(CopyFile("B_AUTO2.BAT", "config.sys"), 0);
    // Moving a finished copy over the name would turn the link into a plain file and leave the
    // real one old. The link must survive and its target must change.
    EXPECT_TRUE(fs::is_symlink(at("CONFIG.SYS")));
    EXPECT_EQ(tmp.read("real/CONFIG.SYS"), "new contents\r\n");

    // A file copied onto itself keeps its contents.
    ASSERT_EQ(CopyFile("autoexec.bat", "AUTOEXEC.BAT"), 0);
    // Opening the destination for truncation before reading the source would have left this file
    // empty.
    EXPECT_EQ(tmp.read("AUTOEXEC.BAT"), "new contents\r\n");
}

TEST_F(Files, FailedCopiesLeaveTheDestinationAsItWas) {
    // The source is larger than the 70000 and 100000 byte budgets below, so those faults strike
    // after part of the data has moved.
    tmp.write("SOURCE.BIN", Pattern(200000));
    tmp.write("DEST.BIN", "old destination");
    tmp.write("RO.BIN", "read-only destination");
    makeReadOnly("RO.BIN");
    fs::create_directory(at("Folder"));
    // A fixed old time lets the loop notice a destination that was rewritten with the same bytes.
    setMtime("DEST.BIN", 600000000, 0);

    // A budget of -1 means no fault. When a write budget runs out, writeErrno is the error raised,
    // and 0 stands for a write that merely comes up short.
    struct Case {
        const char* what;
        const char* source;
        const char* destination;
        int64_t readBudget, writeBudget;
        int writeErrno;
        int error;
    } cases[] = {
        {"missing source", "NOSUCH.BIN", "dest.bin", -1, -1, ENOSPC, dos::kFileNotFound},
        {"folder as source", "folder", "dest.bin", -1, -1, ENOSPC, dos::kAccessDenied},
        {"read-only destination", "source.bin", "ro.bin", -1, -1, ENOSPC, dos::kAccessDenied},
        {"folder as destination", "source.bin", "FOLDER", -1, -1, ENOSPC, dos::kAccessDenied},
        {"read fails part-way", "source.bin", "dest.bin", 70000, -1, ENOSPC, dos::kGeneralFailure},
        {"disk full part-way", "source.bin", "dest.bin", -1, 100000, ENOSPC, dos::kWriteFault},
        {"short write", "source.bin", "dest.bin", -1, 5, 0, dos::kWriteFault},
        {"wildcard source", "SOURCE.*", "dest.bin", -1, -1, ENOSPC, dos::kFileNotFound},
        {"wildcard destination", "source.bin", "DEST?.BIN", -1, -1, ENOSPC, dos::kFileNotFound},
        {"missing folder", "source.bin", "\\nofolder\\dest.bin", -1, -1, ENOSPC, dos::kPathNotFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Budgets are used up by the copies, so each row installs its own and also clears what the
        // row before had set.
        host.drive().faults = DriveFaults{c.readBudget, EIO, c.writeBudget, c.writeErrno, {}};
        EXPECT_EQ(CopyFile(c.source, c.destination), -1);
        EXPECT_EQ(LastError(), c.error);
        EXPECT_EQ(tmp.read("DEST.BIN"), "old destination");
        EXPECT_EQ(mtime("DEST.BIN").tv_sec, 600000000);
        EXPECT_EQ(tmp.read("RO.BIN"), "read-only destination");
        EXPECT_TRUE(fs::is_directory(at("Folder")));
        // The exact listing proves that a copy broken off part-way leaves no temporary file, and
        // that a wildcard or wrong name creates nothing.
        EXPECT_EQ(entries(), (std::set<std::string>{"DEST.BIN", "Folder", "RO.BIN", "SOURCE.BIN"}));
        EXPECT_EQ(Library().blocks.size(), 0u);
    }
    // With the faults gone, the -1 in LastError can only come from the empty names.
    host.drive().faults = {};
    EXPECT_EQ(CopyFile("", "dest.bin"), -1);
    EXPECT_EQ(LastError(), -1);
    EXPECT_EQ(CopyFile("source.bin", ""), -1);
    EXPECT_EQ(LastError(), -1);
}

TEST_F(Files, CopyToACharacterDeviceWritesItDirectly) {
    // Making a device node needs privileges, so the test is skipped without them. Device 1, 3 is
    // the null device on Linux.
    if (::mknod(at("NULDEV").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "cannot make a device node here";
    tmp.write("SOURCE.BIN", Pattern(1000));
    EXPECT_EQ(CopyFile("source.bin", "nuldev"), 0);
    EXPECT_EQ(LastError(), 0);
    struct stat st;
    ASSERT_EQ(::stat(at("NULDEV").c_str(), &st), 0);
    // A copy that wrote a temporary file and renamed it into place would have replaced the device
    // with a plain file.
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(entries(), (std::set<std::string>{"NULDEV", "SOURCE.BIN"}));
}

namespace {
// A small tmpfs mounted inside the drive for the length of a test.
struct SmallDisk {
    fs::path where;
    bool mounted = false;
    // The folder must exist first because it is the mount point. Without root, or when the mount
    // fails, mounted stays false and the test decides what to do. A size of "64k" becomes the
    // option "size=64k".
    SmallDisk(const fs::path& p, const char* size) : where(p) {
        fs::create_directory(p);
        std::string opts = std::string("size=") + size;
        mounted = ::geteuid() == 0 && ::mount("tmpfs", p.c_str(), "tmpfs", 0, opts.c_str()) == 0;
    }
    ~SmallDisk() {
        // A lazy unmount detaches the disk even if a file on it is still open. It runs when the
        // test body ends, before the fixture and its temporary folder go away.
        if (mounted) ::umount2(where.c_str(), MNT_DETACH);
    }
};
}  // namespace

TEST_F(Files, AFullDiskLeavesTheOldFilesIntact) {
    SmallDisk disk(at("SMALL"), "64k");
    if (!disk.mounted) GTEST_SKIP() << "needs root and a tmpfs mount";
    // 200000 bytes cannot fit on a 64k disk, so the copy runs into a real full disk and not a
    // simulated one.
    tmp.write("BIG.BIN", Pattern(200000));
    tmp.write("SMALL/DEST.BIN", "old destination");
    tmp.write("SMALL/LINES.TXT", "old lines");

    EXPECT_EQ(CopyFile("big.bin", "small\\dest.bin"), -1);
    EXPECT_EQ(LastError(), dos::kWriteFault);
    EXPECT_EQ(tmp.read("SMALL/DEST.BIN"), "old destination");

    // The output would be 151 * 1002 + 1 = 151303 bytes, more than twice the size of the disk.
    LineArray lines(151, std::string(1000, 'x'));
    // A count of 0 asks for the whole array. After the failure it must still be 0, as no lines
    // were written.
    int32_t count = 0;
    EXPECT_EQ(WriteLineArray("small\\lines.txt", lines, count), -1);
    EXPECT_EQ(LastError(), dos::kWriteFault);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(tmp.read("SMALL/LINES.TXT"), "old lines");
    EXPECT_EQ(entries("SMALL"), (std::set<std::string>{"DEST.BIN", "LINES.TXT"}));
    EXPECT_EQ(ErrorText(LastError()), "Drive or device write fault (or Disk Full)");
}

TEST_F(Files, WriteLineArrayWritesTheCountedLinesWithCrLfAndEndByte) {
    LineArray three = {"A", "", "B"};
    int32_t count = 3;
    ASSERT_EQ(WriteLineArray("OUT.TXT", three, count), 0);
    // An empty line is written as a bare CR LF, and the end byte 0x1A follows the last line once.
    EXPECT_EQ(tmp.read("OUT.TXT"), std::string("A\r\n\r\nB\r\n\x1A"));
    EXPECT_EQ(count, 3);

    LineArray full(151);
    // Every tenth line, from index 0 to 150, is empty; the others read L1, L2 and so on, so a lost
    // or shifted line shows.
    for (int i = 0; i < 151; ++i) full[i] = i % 10 == 0 ? std::string() : std::string(1, 'L').append(std::to_string(i));
    std::string expected;
    for (const auto& l : full) expected += l + "\r\n";
    expected += '\x1A';
    for (int32_t given : {0, 151, 500, 0x10000}) {   // 0 and the low 16 bits 0: all
        SCOPED_TRACE(given);
        count = given;
        ASSERT_EQ(WriteLineArray("full.txt", full, count), 0);
        EXPECT_EQ(tmp.read("full.txt"), expected);
        // The call hands back the number of lines written, so 500 comes down to the array's 151
        // and 0 goes up to it.
        EXPECT_EQ(count, 151);
    }
    count = 0x10002;   // only the low 16 bits count
    ASSERT_EQ(WriteLineArray("full.txt", full, count), 0);
    EXPECT_EQ(tmp.read("full.txt"), std::string("\r\nL1\r\n\x1A"));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(entries(), (std::set<std::string>{"OUT.TXT", "full.txt"}));
}

TEST_F(Files, WriteLineArrayRefusesBadNamesAndKeepsTheOldFile) {
    LineArray lines = {"new"};
    tmp.write("B_AUTO3.BAT", "old");
    tmp.write("RO.TXT", "read-only");
    makeReadOnly("RO.TXT");
    // An unusual mode shows below that rewriting a file keeps its permissions and does not apply a
    // default.
    fs::permissions(at("B_AUTO3.BAT"), fs::perms(0640));

    int32_t count = 1;
    ASSERT_EQ(WriteLineArray("b_auto3.BAT", lines, count), 0);
    EXPECT_EQ(tmp.read("B_AUTO3.BAT"), "new\r\n\x1A");
    EXPECT_EQ(fs::status(at("B_AUTO3.BAT")).permissions(), fs::perms(0640));

    struct Case {
        const char* name;
        int error;
    } cases[] = {
        {"", -2},
        {"ro.txt", dos::kAccessDenied},
        {"B_AUTO*.BAT", dos::kFileNotFound},
        {"\\none\\x.txt", dos::kPathNotFound},
    };
    for (const auto& c : cases) {
        // The call changes count, so it has to be set again for each row.
        count = 1;
        EXPECT_EQ(WriteLineArray(c.name, lines, count), -1) << c.name;
        EXPECT_EQ(LastError(), c.error) << c.name;
        // An empty name is turned down before count is touched, so it stays 1. The other failures
        // set it to 0 to say that nothing was written.
        EXPECT_EQ(count, c.error == -2 ? 1 : 0) << c.name;
    }
    // Two bytes are too few for the 10 that "changed", CR LF and the end byte need, so the write
    // breaks off and the old text must remain.
    host.drive().faults.writeBudget = 2;
    count = 1;
    EXPECT_EQ(WriteLineArray("B_AUTO3.BAT", {"changed"}, count), -1);
    EXPECT_EQ(LastError(), dos::kWriteFault);
    EXPECT_EQ(tmp.read("B_AUTO3.BAT"), "new\r\n\x1A");
    EXPECT_EQ(tmp.read("RO.TXT"), "read-only");
    EXPECT_EQ(entries(), (std::set<std::string>{"B_AUTO3.BAT", "RO.TXT"}));
}

TEST_F(Files, DeleteFileRemovesOnlyWritableFiles) {
    tmp.write("B_AUTO4.BAT", "x");
    tmp.write("RO.BAT", "x");
    makeReadOnly("RO.BAT");
    fs::create_directory(at("Folder"));
    // The rows run in order on one drive: the first deletes the file, and the second finds the
    // same name gone.
    struct Case {
        const char* name;
        int result, error;
    } cases[] = {
        {"b_auto4.bat", 0, 0},
        {"b_auto4.bat", -1, dos::kFileNotFound},
        {"ro.bat", -1, dos::kAccessDenied},
        {"folder", -1, dos::kAccessDenied},
        {"*.BAT", -1, dos::kFileNotFound},
        {"", -1, dos::kFileNotFound},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DeleteFile(c.name), c.result) << c.name;
        EXPECT_EQ(LastError(), c.error) << c.name;
    }
    // The wildcard row must not have deleted RO.BAT, and the folder must still be there.
    EXPECT_EQ(entries(), (std::set<std::string>{"Folder", "RO.BAT"}));
}

TEST(ErrorText, GivesEveryTextOfTheTable) {
    struct Case {
        // Several codes may share a text, as 1 and 276 do.
        std::initializer_list<int> codes;
        const char* text;
    } cases[] = {
        {{1, 276}, "Invalid drive or device number"},
        {{2, 277}, "Drive or device not ready (no disk, door open, etc)"},
        {{3, 278}, "Unknown command sent to device driver"},
        {{4, 279}, "Drive or device data (CRC) error"},
        {{5, 280}, "Invalid device drive request structure"},
        {{6, 281}, "Seek error"},
        {{7, 282}, "Unknown media type"},
        {{8, 283}, "Sector not found"},
        {{9, 284}, "Printer out of paper"},
        {{10, 285}, "Drive or device write fault (or Disk Full)"},
        {{11, 286}, "Drive or device read fault"},
        {{12, 287}, "General drive or device failure"},
        {{15, 290}, "Invalid disk change"},
        {{255}, "Attempt to write on write-protected disk"},
        {{257}, "Invalid DOS function number"},
        {{258}, "File not found"},
        {{259}, "Path not found"},
        {{260}, "Too many files - no handles left"},
        {{261, 321}, "Access denied"},
        {{262}, "Invalid handle"},
        {{263}, "Memory control blocks destroyed"},
        {{264}, "Insufficient memory"},
        {{265}, "Invalid memory block address"},
        {{266}, "Invalid environment"},
        {{267}, "Invalid format"},
        {{268}, "Invalid access code"},
        {{269}, "Invalid data"},
        {{271}, "Invalid drive"},
        {{272}, "Attempt to remove current directory"},
        {{273}, "Not same device"},
        {{274}, "No (more) matching files"},
        {{275}, "Disk write protected"},
        {{288}, "Sharing violation"},
        {{289}, "Lock violation"},
        {{291}, "FCB unavailable"},
        {{292}, "Sharing buffer overflow"},
        {{306}, "Network request not supported"},
        {{307}, "Remote computer not listening"},
        {{308}, "Duplicate name on network"},
        {{309, 323}, "Network name not found"},
        {{310}, "Network busy"},
        {{311}, "Network device no longer exists"},
        {{312}, "Net BIOS command limit exceeded"},
        {{313}, "Network adapter hardware error"},
        {{314}, "Incorrect response from network"},
        {{315}, "Unexpected network error"},
        {{316}, "Incompatible remote adapter"},
        {{317}, "Print queue full"},
        {{318}, "Not enough space for print file"},
        {{319}, "Print file deleted"},
        {{320}, "Network name deleted"},
        {{322}, "Network device type incorrect"},
        {{324}, "Network name limit exceeded"},
        {{325}, "Net BIOS session limit exceeded"},
        {{326}, "Temporarily paused"},
        {{327}, "Network request not accepted"},
        {{328}, "Print/disk redirection paused"},
        {{336}, "File already exists"},
        {{338}, "Cannot make directory entry"},
        {{339}, "Interrupt 24H failure"},
        {{340}, "Too many redirections"},
        {{341}, "Duplicate redirection"},
        {{342}, "Invalid password"},
        {{343}, "Invalid parameter"},
        {{344}, "Network device fault"},
    };
    // Collects the listed codes so that the sweep below can tell the gaps from them.
    std::set<int> known;
    for (const auto& c : cases)
        for (int code : c.codes) {
            EXPECT_EQ(ErrorText(static_cast<int16_t>(code)), c.text) << code;
            known.insert(code);
        }
    // Covers the gaps between listed codes, such as 13, 256 and 270, and also negative values,
    // since LastError can hold -1 or -2.
    for (int code = -300; code <= 1000; ++code) {
        if (known.count(code)) continue;
        EXPECT_EQ(ErrorText(static_cast<int16_t>(code)), "Unrecognized error number") << code;
    }
}

TEST_F(Files, RestartNamesTheRootFilesThatWereNotReplaced) {
    // RestartMachine reports by throwing ProgramEnd, so reaching the line after the call is a
    // failure in itself.
    try {
        RestartMachine();
        ADD_FAILURE() << "RestartMachine returned";
    } catch (const ProgramEnd& end) {
        EXPECT_TRUE(end.restarted);
        EXPECT_EQ(end.failedCopies, "");
    }
    // The noted names are joined with a comma and a space in the order they were noted.
    NoteFailedRootCopy("AUTOEXEC.BAT");
    NoteFailedRootCopy("CONFIG.SYS");
    try {
        RestartMachine();
    } catch (const ProgramEnd& end) {
        EXPECT_TRUE(end.restarted);
        EXPECT_EQ(end.failedCopies, "AUTOEXEC.BAT, CONFIG.SYS");
    }
}
