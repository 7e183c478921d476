#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/support/fat_fixture.h"
#include "platform/drive/drive.h"
#include "platform/drive/fat_image.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct Opened {
    FatImageFile file;
    std::unique_ptr<FatImage> img;
};

std::unique_ptr<FatImage> Open(const FatImageFile& f, std::string* error = nullptr) {
    DiskImage where = ProbeDiskImage(f.path.string(), 0);
    EXPECT_EQ(where.error, "") << f.kind.label;
    std::string err;
    auto img = FatImage::open(f.path.string(), where, err);
    if (error) *error = err;
    return img;
}

int MemoryFile(const std::string& bytes, time_t mtime = 0) {
    int fd = ::memfd_create("test", MFD_CLOEXEC);
    EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    if (mtime) {
        timespec t[2] = {{mtime, 0}, {mtime, 0}};
        ::futimens(fd, t);
    }
    return fd;
}

std::string ReadAll(int fd, time_t* mtime = nullptr) {
    struct stat st;
    ::fstat(fd, &st);
    if (mtime) *mtime = st.st_mtim.tv_sec;
    std::string out(static_cast<size_t>(st.st_size), '\0');
    EXPECT_EQ(::pread(fd, out.data(), out.size(), 0), st.st_size);
    ::close(fd);
    return out;
}

time_t LocalTime(int y, int mo, int d, int h, int mi, int s) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

class FatImageTest : public ::testing::TestWithParam<FatKind> {
protected:
    TempDir tmp;
    FatImageFile file = MakeFatImage(tmp.path() / "c.img", GetParam());
};

std::string KindName(const ::testing::TestParamInfo<FatKind>& info) { return "FAT" + std::to_string(info.param.bits); }

}  // namespace

TEST(FatShortName, UpperCaseEightDotThreeAsDosCutsIt) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"autoexec.bat", "AUTOEXEC.BAT"}, {"B_conf12.sys", "B_CONF12.SYS"}, {"README", "README"},
        {"longername.text", "LONGERNA.TEX"}, {"a.b.c", ""}, {".bat", ""}, {"a b.txt", ""},
        {"a*.bat", ""}, {"x+y", ""}, {"~BD$1.$$$", "~BD$1.$$$"},
    };
    for (const auto& c : cases) EXPECT_EQ(FatImage::ShortName(c.in), c.out) << c.in;
}

TEST_P(FatImageTest, ListsTheRootOnceWithDosNamesAndAttributes) {
    file.put("AUTOEXEC.BAT", "echo\r\n");
    file.put("hidden.sys", "h", "+h +s");
    file.put("READ.ME", "r", "+r");
    file.put("config.sys", "lower case, long-name tool", "", true);
    file.put("Mixed Long Name.txt", "long", "", true);
    file.m("mmd", "::UTIL");
    file.put("UTIL/inner.txt", "in");

    auto img = Open(file);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->calls(), 2);   // mdir and mattrib of the root
    int err = 0;
    const auto* root = img->list({}, err);
    ASSERT_TRUE(root);
    std::map<std::string, FatEntry> byName;
    for (const auto& e : *root) byName[e.name] = e;
    ASSERT_EQ(byName.size(), 6u);
    EXPECT_EQ(byName["AUTOEXEC.BAT"].size, 6u);
    EXPECT_EQ(byName["AUTOEXEC.BAT"].attr, fatattr::kArchive);
    EXPECT_EQ(byName["HIDDEN.SYS"].attr, fatattr::kArchive | fatattr::kHidden | fatattr::kSystem);
    EXPECT_EQ(byName["READ.ME"].attr, fatattr::kArchive | fatattr::kReadOnly);
    EXPECT_EQ(byName["CONFIG.SYS"].size, 26u);
    EXPECT_EQ(byName.count("MIXEDL~1.TXT"), 1u);
    EXPECT_TRUE(byName["UTIL"].dir);

    // Look-ups come from the listing; a folder is listed on first use.
    EXPECT_TRUE(img->find({}, "config.SYS", err));
    EXPECT_FALSE(img->find({}, "NOPE.TXT", err));
    EXPECT_EQ(img->calls(), 2);
    const FatEntry* inner = img->find({"UTIL"}, "INNER.TXT", err);
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->size, 2u);
    EXPECT_FALSE(img->list({"NOWHERE"}, err));
    EXPECT_EQ(err, dos::kPathNotFound);

    int fd = -1;
    ASSERT_EQ(img->readFile({}, "config.sys", fd), 0);
    EXPECT_EQ(ReadAll(fd), "lower case, long-name tool");
    EXPECT_EQ(img->readFile({}, "UTIL", fd), dos::kFileNotFound);
    EXPECT_EQ(img->readFile({}, "NOPE", fd), dos::kFileNotFound);
}

TEST_P(FatImageTest, WritesThroughATemporaryNameKeepingTimeAndAttributes) {
    file.put("AUTOEXEC.BAT", "old\r\n");
    file.put("config.sys", "old config", "", true);
    auto img = Open(file);
    ASSERT_TRUE(img);

    // A new file, a replaced one, a replaced long-name one, each read back.
    const time_t when = LocalTime(2001, 2, 3, 4, 5, 7);
    int fd = MemoryFile("new\r\n\x1A", when);
    ASSERT_EQ(img->writeFile({}, "b_auto1.bat", fd, true, fatattr::kHidden | fatattr::kReadOnly), 0);
    ::close(fd);
    fd = MemoryFile("replaced");
    ASSERT_EQ(img->writeFile({}, "autoexec.bat", fd, false, 0), 0);
    ::close(fd);
    fd = MemoryFile("replaced config");
    ASSERT_EQ(img->writeFile({}, "CONFIG.SYS", fd, false, 0), 0);
    ::close(fd);

    EXPECT_EQ(file.type("B_AUTO1.BAT"), "new\r\n\x1A");
    EXPECT_EQ(file.attrs("B_AUTO1.BAT"), "AHR");
    EXPECT_EQ(file.type("AUTOEXEC.BAT"), "replaced");
    EXPECT_EQ(file.type("CONFIG.SYS"), "replaced config");
    std::vector<std::string> names = file.names();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"AUTOEXEC.BAT", "B_AUTO1.BAT", "CONFIG.SYS"}));
    EXPECT_EQ(file.fsck(), "");
    time_t got = 0;
    ASSERT_EQ(img->readFile({}, "B_AUTO1.BAT", fd), 0);
    EXPECT_EQ(ReadAll(fd, &got), "new\r\n\x1A");
    EXPECT_EQ(got, when - 1);   // DOS times step by two seconds

    // A second read comes from memory, with the time; a write is read anew.
    const int calls = img->calls();
    ASSERT_EQ(img->readFile({}, "b_auto1.bat", fd), 0);
    EXPECT_EQ(ReadAll(fd, &got), "new\r\n\x1A");
    EXPECT_EQ(got, when - 1);
    EXPECT_EQ(img->calls(), calls);
    fd = MemoryFile("again");
    ASSERT_EQ(img->writeFile({}, "CONFIG.SYS", fd, false, 0), 0);
    ::close(fd);
    ASSERT_EQ(img->readFile({}, "CONFIG.SYS", fd), 0);
    EXPECT_EQ(ReadAll(fd), "again");

    // The kept listing follows the writes: a fresh open sees the same. The
    // image is locked while it is open.
    std::string error;
    EXPECT_FALSE(Open(file, &error));
    EXPECT_NE(error.find("in use"), std::string::npos) << error;
    int err = 0;
    std::vector<std::string> kept;
    for (const auto& e : *img->list({}, err)) kept.push_back(e.name + " " + std::to_string(e.attr) + " " + std::to_string(e.size));
    img.reset();
    auto fresh = Open(file);
    ASSERT_TRUE(fresh);
    std::vector<std::string> read;
    for (const auto& e : *fresh->list({}, err)) read.push_back(e.name + " " + std::to_string(e.attr) + " " + std::to_string(e.size));
    std::sort(kept.begin(), kept.end());
    std::sort(read.begin(), read.end());
    EXPECT_EQ(kept, read);
}

TEST_P(FatImageTest, RefusesReadOnlyTargetsFoldersAndWritesOnAReadOnlyImage) {
    file.put("READ.ME", "keep", "+r");
    file.m("mmd", "::UTIL");
    auto img = Open(file);
    ASSERT_TRUE(img);
    int fd = MemoryFile("x");
    EXPECT_EQ(img->writeFile({}, "read.me", fd, false, 0), dos::kAccessDenied);
    EXPECT_EQ(img->writeFile({}, "UTIL", fd, false, 0), dos::kAccessDenied);
    EXPECT_EQ(img->remove({}, "READ.ME"), dos::kAccessDenied);
    EXPECT_EQ(img->remove({}, "UTIL"), dos::kAccessDenied);
    EXPECT_EQ(img->remove({}, "NOPE"), dos::kFileNotFound);
    EXPECT_EQ(img->writeFile({"NOWHERE"}, "A.TXT", fd, false, 0), dos::kPathNotFound);
    EXPECT_EQ(file.type("READ.ME"), "keep");
    img.reset();

    fs::permissions(file.path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    img = Open(file);
    ASSERT_TRUE(img);
    EXPECT_FALSE(img->writable());
    EXPECT_EQ(img->writeFile({}, "NEW.TXT", fd, false, 0), dos::kWriteProtected);
    ::close(fd);
    EXPECT_EQ(file.names(), (std::vector<std::string>{"READ.ME", "UTIL"}));
}

TEST_P(FatImageTest, AFullImageKeepsTheOldFile) {
    file.put("CONFIG.SYS", "old");
    auto img = Open(file);
    ASSERT_TRUE(img);
    // Fill the file system, leaving less than the new file needs.
    const uint64_t total = ProbeDiskImage(file.path.string(), 0).size;
    int fd = MemoryFile(std::string(static_cast<size_t>(total), 'x'));
    EXPECT_EQ(img->writeFile({}, "CONFIG.SYS", fd, false, 0), dos::kWriteFault);
    ::close(fd);
    EXPECT_EQ(file.type("CONFIG.SYS"), "old");
    EXPECT_EQ(file.names(), std::vector<std::string>{"CONFIG.SYS"});
    EXPECT_EQ(file.fsck(), "");
}

namespace {

// The root pair written together, with the system bit on AUTOEXEC.BAT.
int WritePair(FatImage& img, const char* autoexec, const char* config) {
    const int a = MemoryFile(autoexec), c = MemoryFile(config);
    std::vector<FatWrite> pair = {{"AUTOEXEC.BAT", a, false, fatattr::kSystem}, {"CONFIG.SYS", c, false, 0}};
    img.writeFiles({}, pair);
    ::close(a);
    ::close(c);
    return pair[0].error ? pair[0].error : pair[1].error;
}

// The root pair as "AUTOEXEC CONFIG" ("-" for a file that is not there),
// and whether anything else is in the root.
std::string Pair(const FatImageFile& file, bool& others) {
    std::string out;
    others = false;
    std::vector<std::string> names = file.names();
    for (const char* name : {"AUTOEXEC.BAT", "CONFIG.SYS"}) {
        const bool there = std::find(names.begin(), names.end(), name) != names.end();
        out += (out.empty() ? "" : " ") + (there ? file.type(name) : std::string("-"));
    }
    for (const std::string& n : names) others = others || (n != "AUTOEXEC.BAT" && n != "CONFIG.SYS");
    return out;
}

}  // namespace

// Each mtools call of a write of the root pair fails in turn, once as an
// error the write sees and once as a run killed right there, on a root with
// and without a CONFIG.SYS; the next start finishes the work. The pair is
// all old or all new, and nothing is left.
TEST_P(FatImageTest, EveryFailedOrKilledStepLeavesThePairOldOrNew) {
    for (bool hadConfig : {true, false}) {
        SCOPED_TRACE(hadConfig ? "a root CONFIG.SYS" : "no root CONFIG.SYS");
        auto reset = [&] {
            for (const std::string& name : file.names()) file.m("mdel", Quote("::" + name));
            file.put("AUTOEXEC.BAT", "old");
            if (hadConfig) file.put("CONFIG.SYS", "old config");
        };
        const std::string old = hadConfig ? "old old config" : "old -";
        reset();
        int steps = 0;
        {
            auto img = Open(file);
            ASSERT_TRUE(img);
            const int before = img->calls();
            ASSERT_EQ(WritePair(*img, "new", "new config"), 0);
            steps = img->calls() - before;
        }
        // mcopy of the staging folder, its read-back, mattrib, mren of the
        // record, mmove over the old files, mrd
        EXPECT_EQ(steps, 6);
        int sawOld = 0, sawNew = 0;
        for (bool killed : {false, true}) {
            for (int step = 1; step <= steps; ++step) {
                SCOPED_TRACE((killed ? "killed at step " : "failed at step ") + std::to_string(step));
                reset();
                {
                    auto img = Open(file);
                    ASSERT_TRUE(img);
                    img->failCall = img->calls() + step;
                    img->stopAfterFault = killed;
                    const int err = WritePair(*img, "new", "new config");
                    if (!killed && step < 5) {
                        EXPECT_NE(err, 0);
                    }
                }
                {
                    auto img = Open(file);
                    ASSERT_TRUE(img);
                    EXPECT_EQ(img->completeLeftovers(), 0);
                }
                bool others = false;
                const std::string now = Pair(file, others);
                EXPECT_TRUE(now == old || now == "new new config") << now;
                EXPECT_FALSE(others) << file.m("mdir", "-a ::");
                sawOld += now == old;
                sawNew += now != old;
                EXPECT_EQ(file.fsck(), "");
            }
        }
        // Killed before the record the staging goes, after it the pair is new.
        EXPECT_GT(sawOld, 0);
        EXPECT_GT(sawNew, 0);
    }
}

// A flush of the image that fails fails the write or the removal: a
// replaced file keeps its old contents and nothing temporary is left.
TEST_P(FatImageTest, AFailedFlushFailsTheWriteAndKeepsTheOldFile) {
    file.put("CONFIG.SYS", "old");
    file.put("OTHER.TXT", "other");
    auto img = Open(file);
    ASSERT_TRUE(img);
    img->syncErrno = EIO;
    for (const char* name : {"CONFIG.SYS", "NEW.TXT"}) {
        int fd = MemoryFile("new");
        EXPECT_EQ(img->writeFile({}, name, fd, false, 0), dos::kGeneralFailure) << name;
        ::close(fd);
    }
    EXPECT_EQ(img->remove({}, "OTHER.TXT"), dos::kGeneralFailure);
    img.reset();
    EXPECT_EQ(file.type("CONFIG.SYS"), "old");
    EXPECT_EQ(file.names(), (std::vector<std::string>{"CONFIG.SYS"}));
    EXPECT_EQ(file.fsck(), "");
}

// Readers open the image beside its one writer, which writes only once none
// reads and lets them look again when its write is over.
TEST(FatImageLock, ReadersRunBesideTheWriterWhichWritesOnlyWhenNoneReads) {
    TempDir tmp;
    FatImageFile file = MakeFatImage(tmp.path() / "c.img", FatKinds()[0]);
    file.put("CONFIG.SYS", "old");
    const DiskImage where = ProbeDiskImage(file.path.string(), 0);
    std::string error;
    auto reader = [&] { return FatImage::open(file.path.string(), where, error, true); };
    auto writer = Open(file);
    ASSERT_TRUE(writer);
    writer->lockWaitSeconds = 0.05;
    auto r = reader();
    ASSERT_TRUE(r) << error;
    EXPECT_FALSE(Open(file, &error)) << "one writer at a time";
    EXPECT_NE(error.find("in use"), std::string::npos) << error;
    int fd = MemoryFile("new");
    EXPECT_EQ(writer->writeFile({}, "CONFIG.SYS", fd, false, 0), dos::kSharingViolation);
    EXPECT_EQ(file.type("CONFIG.SYS"), "old");
    r.reset();
    EXPECT_EQ(writer->writeFile({}, "CONFIG.SYS", fd, false, 0), 0);
    ::close(fd);
    const int other = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(::flock(other, LOCK_SH | LOCK_NB), -1) << "no reader while it writes";
    writer->endWrite();
    EXPECT_EQ(::flock(other, LOCK_SH | LOCK_NB), 0);
    ::close(other);
    r = reader();
    ASSERT_TRUE(r) << error;
    ASSERT_EQ(r->readFile({}, "CONFIG.SYS", fd), 0);
    EXPECT_EQ(ReadAll(fd), "new");
    ::close(fd);
}

TEST_P(FatImageTest, AnImageAnotherProgramLocksIsRefused) {
    // Open-file-description locks, as an emulator takes on its disk image.
    auto lock = [&](int fd) {
        struct flock fl{};
        fl.l_type = F_RDLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = 100;
        fl.l_len = 1;
        return ::fcntl(fd, F_OFD_SETLK, &fl);
    };
    int other = ::open(file.path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(lock(other), 0);
    std::string error;
    EXPECT_FALSE(Open(file, &error));
    EXPECT_NE(error.find("emulator"), std::string::npos) << error;
    ::close(other);

    auto img = Open(file, &error);
    ASSERT_TRUE(img) << error;
    other = ::open(file.path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(lock(other), 0);
    int fd = MemoryFile("x");
    EXPECT_EQ(img->writeFile({}, "NEW.TXT", fd, false, 0), dos::kSharingViolation);
    ::close(fd);
    ::close(other);
    EXPECT_TRUE(file.names().empty());
}

// Emulators that open the image with no lock at all: another process with
// the file open refuses a write at the open and at each write, naming it;
// a shared open (a command that only reads) and checkOpeners off go on.
TEST_P(FatImageTest, AnImageAnotherProcessHasOpenIsNotWritten) {
    auto holder = [&] {
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, file.path.c_str(), O_RDWR, 0);
        char sleep[] = "sleep", secs[] = "30";
        char* argv[] = {sleep, secs, nullptr};
        pid_t pid = -1;
        EXPECT_EQ(posix_spawnp(&pid, "sleep", &fa, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&fa);
        // Until the child has the file open.
        for (int i = 0; i < 500 && ReadHostFile("/proc/" + std::to_string(pid) + "/comm") != "sleep\n"; ++i)
            ::usleep(2000);
        return pid;
    };
    auto end = [](pid_t pid) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    };
    pid_t pid = holder();
    const std::string named = "sleep (pid " + std::to_string(pid) + ")";
    std::string error;
    EXPECT_FALSE(Open(file, &error));
    EXPECT_NE(error.find(named), std::string::npos) << error;
    EXPECT_NE(error.find("BOOTDECK_IGNORE_OPEN"), std::string::npos) << error;
    DiskImage where = ProbeDiskImage(file.path.string(), 0);
    EXPECT_TRUE(FatImage::open(file.path.string(), where, error, true));
    auto img = FatImage::open(file.path.string(), where, error, false, false);
    ASSERT_TRUE(img) << error;
    int fd = MemoryFile("x");
    EXPECT_EQ(img->writeFile({}, "ANYWAY.TXT", fd, false, 0), 0);
    img.reset();
    end(pid);

    img = Open(file, &error);
    ASSERT_TRUE(img) << error;
    pid = holder();
    EXPECT_EQ(img->writeFile({}, "NEW.TXT", fd, false, 0), dos::kSharingViolation);
    EXPECT_NE(img->refusal().find("sleep (pid " + std::to_string(pid) + ")"), std::string::npos) << img->refusal();
    end(pid);
    EXPECT_EQ(img->writeFile({}, "NEW.TXT", fd, false, 0), 0);
    ::close(fd);
    std::vector<std::string> names = file.names();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"ANYWAY.TXT", "NEW.TXT"}));
}

namespace {

// Damage of the kinds mtools writes through as if nothing were wrong,
// beside the fixture's StaleFreeCount and CrossLink: a cross-link inside a
// folder, in a cluster of its own (only what fsck.fat is given of the
// partition shows it).
void CrossLinkInFolder(const FatImageFile& f) {
    f.m("mmd", "::SUB");
    f.put("SUB/C.TXT", "third file");
    f.put("SUB/D.TXT", "fourth file");
    const std::string shown = f.m("mshowfat", "::SUB");   // "::/SUB <3>"
    const uint64_t cluster = std::stoull(shown.substr(shown.find('<') + 1));
    std::fstream io(f.path, std::ios::in | std::ios::out | std::ios::binary);
    uint8_t boot[512];
    io.seekg(static_cast<std::streamoff>(f.offset));
    io.read(reinterpret_cast<char*>(boot), sizeof boot);
    FatLayout fs;
    ASSERT_TRUE(ReadFatLayout(boot, fs));
    // ".", "..", C.TXT, D.TXT
    const uint64_t at = f.offset + fs.dataStart() + (cluster - 2) * fs.clusterBytes();
    char first[2];
    io.seekg(static_cast<std::streamoff>(at + 2 * 32 + 26));
    io.read(first, 2);
    io.seekp(static_cast<std::streamoff>(at + 3 * 32 + 26));
    io.write(first, 2);
}


// A file deleted as DOS programs may leave it: the entry marked free, its
// clusters still in use.
void LostClusters(const FatImageFile& f) {
    f.put("LOST.TMP", std::string(5000, 'l'));
    std::fstream io(f.path, std::ios::in | std::ios::out | std::ios::binary);
    uint8_t boot[512];
    io.seekg(static_cast<std::streamoff>(f.offset));
    io.read(reinterpret_cast<char*>(boot), sizeof boot);
    FatLayout fs;
    ASSERT_TRUE(ReadFatLayout(boot, fs));
    const uint64_t root = f.offset + (fs.reservedSectors + static_cast<uint64_t>(fs.fats) * fs.fatSectors) * fs.bytesPerSector;
    io.seekp(static_cast<std::streamoff>(root + 2 * 32));   // after A.TXT and B.TXT
    io.write("\xE5", 1);
}

// The second FAT copy marks one more cluster in use than the first.
void FatsDiffer(const FatImageFile& f) {
    std::fstream io(f.path, std::ios::in | std::ios::out | std::ios::binary);
    uint8_t boot[512];
    io.seekg(static_cast<std::streamoff>(f.offset));
    io.read(reinterpret_cast<char*>(boot), sizeof boot);
    FatLayout fs;
    ASSERT_TRUE(ReadFatLayout(boot, fs));
    io.seekp(static_cast<std::streamoff>(f.offset + (fs.reservedSectors + fs.fatSectors) * fs.bytesPerSector + 100));
    io.write("\xFF\xFF", 2);
}

}  // namespace

// Lost clusters and a wrong free count, as DOS programs leave them, do not
// stop a write: it says so once, with the command that reclaims them. Any
// other finding makes the image read-only (write-protected), the refusal
// naming the finding and the repair command; once repaired it is written.
TEST(FatImageDamage, LostClustersAreWrittenOtherDamageOnlyRead) {
    struct Case {
        const char* what;
        FatKind kind;
        void (*damage)(const FatImageFile&);
        const char* said;   // in the notice of a write, or in the refusal; null: refused
        bool written;
    } cases[] = {
        {"FAT32 free count stale", FatKinds()[2], StaleFreeCount, "free-cluster count is wrong", true},
        {"FAT16 lost clusters", FatKinds()[1], LostClusters, "clusters are lost", true},
        {"FAT12 lost clusters", FatKinds()[0], LostClusters, "clusters are lost", true},
        {"FAT32 a lost cluster", FatKinds()[2], [](const FatImageFile& f) { LoseCluster(f); }, "1 cluster is lost",
         true},
        {"FAT16 cross-linked", FatKinds()[1], CrossLink, "fsck.fat -a on ", false},
        {"FAT32 cross-linked in a folder", FatKinds()[2], CrossLinkInFolder, "fsck.fat -a on ", false},
        {"FAT16 FAT copies differ", FatKinds()[1], FatsDiffer, "FAT copies differ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        FatImageFile file = MakeFatImage(tmp.path() / "c.img", c.kind);
        file.put("A.TXT", "first file");
        file.put("B.TXT", "second file");
        c.damage(file);
        ASSERT_NE(file.fsck(), "");
        const std::string before = ReadHostFile(file.path);
        auto img = Open(file);
        ASSERT_TRUE(img);
        int fd = -1;
        ASSERT_EQ(img->readFile({}, "A.TXT", fd), 0);
        EXPECT_EQ(ReadAll(fd), "first file");
        fd = MemoryFile("new");
        if (c.written) {
            EXPECT_EQ(img->writeFile({}, "A.TXT", fd, false, 0), 0);
            EXPECT_EQ(img->writeFile({}, "NEW.TXT", fd, false, 0), 0);
            ::close(fd);
            ASSERT_EQ(img->notices().size(), 1u);
            EXPECT_NE(img->notices()[0].find(c.said), std::string::npos) << img->notices()[0];
            EXPECT_NE(img->notices()[0].find("fsck.fat -a on "), std::string::npos) << img->notices()[0];
            img.reset();
            EXPECT_EQ(file.type("A.TXT"), "new");
            continue;
        }
        EXPECT_EQ(img->writeFile({}, "A.TXT", fd, false, 0), dos::kWriteProtectedDisk);
        EXPECT_EQ(img->writeFile({}, "NEW.TXT", fd, false, 0), dos::kWriteProtectedDisk);
        EXPECT_EQ(img->remove({}, "B.TXT"), dos::kWriteProtectedDisk);
        EXPECT_NE(img->refusal().find(c.said), std::string::npos) << img->refusal();
        EXPECT_NE(img->refusal().find("fsck.fat -a on "), std::string::npos) << img->refusal();
        img.reset();
        EXPECT_EQ(ReadHostFile(file.path), before);

        // Repaired (on a copy of the file system's bytes, as fsck.fat reads it).
        const std::string fs = (tmp.path() / "fs.img").string();
        Sh("dd if=" + Quote(file.path.string()) + " of=" + Quote(fs) + " bs=512 skip=" +
           std::to_string(file.offset / 512) + " status=none && fsck.fat -a " + Quote(fs) + "; dd if=" + Quote(fs) +
           " of=" + Quote(file.path.string()) + " bs=512 seek=" + std::to_string(file.offset / 512) +
           " conv=notrunc status=none");
        ASSERT_EQ(file.fsck(), "");
        img = Open(file);
        ASSERT_TRUE(img);
        EXPECT_EQ(img->writeFile({}, "NEW.TXT", fd, false, 0), 0);
        ::close(fd);
        EXPECT_EQ(file.type("NEW.TXT"), "new");
    }
}

// A staging folder of a killed write whose file's entry says more bytes
// than its chain holds, as a write torn before its FAT was stored leaves it.
void TornStaging(const FatImageFile& f) {
    f.m("mmd", Quote(std::string("::") + kFatTempName));
    f.put(std::string(kFatTempName) + "/CONFIG.SYS", "torn");
    const std::string shown = f.m("mshowfat", Quote(std::string("::") + kFatTempName));   // "::/BD~NEW.$$$ <n>"
    const uint64_t cluster = std::stoull(shown.substr(shown.find('<') + 1));
    std::fstream io(f.path, std::ios::in | std::ios::out | std::ios::binary);
    uint8_t boot[512];
    io.seekg(static_cast<std::streamoff>(f.offset));
    io.read(reinterpret_cast<char*>(boot), sizeof boot);
    FatLayout fs;
    ASSERT_TRUE(ReadFatLayout(boot, fs));
    // ".", "..", CONFIG.SYS: its size
    io.seekp(static_cast<std::streamoff>(f.offset + fs.dataStart() + (cluster - 2) * fs.clusterBytes() + 2 * 32 + 28));
    io.write("\0\0\1\0", 4);
}

// The start's recovery waits for the check: FAT copies that differ and a
// torn file in the staging (as a killed write leaves them) do not stop it,
// and the image is clean after; other damage does, and the staging then
// stays as it was and nothing is written.
TEST(FatImageDamage, TheStartRecoversOnlyAnImageTheCheckPasses) {
    struct Case {
        const char* what;
        void (*damage)(const FatImageFile&);
        bool recovered;
    } cases[] = {
        {"FAT copies differ", FatsDiffer, true},
        {"a torn file in the staging", TornStaging, true},
        {"cross-linked", CrossLink, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        FatImageFile file = MakeFatImage(tmp.path() / "c.img", FatKinds()[1]);
        file.put("A.TXT", "first file");
        file.put("B.TXT", "second file");
        file.m("mmd", Quote(std::string("::") + kFatDoneName));
        file.put(std::string(kFatDoneName) + "/AUTOEXEC.BAT", "new");
        c.damage(file);
        ASSERT_NE(file.fsck(), "");
        auto img = Open(file);
        ASSERT_TRUE(img);
        const int err = img->completeLeftovers();
        int fd = MemoryFile("x");
        const int wrote = img->writeFile({}, "C.TXT", fd, false, 0);
        ::close(fd);
        img.reset();
        std::vector<std::string> names = file.names();
        const bool placed = std::find(names.begin(), names.end(), "AUTOEXEC.BAT") != names.end();
        const bool staged = std::find(names.begin(), names.end(), kFatDoneName) != names.end();
        if (c.recovered) {
            EXPECT_EQ(err, 0);
            EXPECT_EQ(wrote, 0);
            EXPECT_TRUE(placed && !staged);
            EXPECT_EQ(std::find(names.begin(), names.end(), kFatTempName), names.end());
            EXPECT_EQ(file.type("AUTOEXEC.BAT"), "new");
            EXPECT_EQ(file.fsck(), "");
        } else {
            EXPECT_EQ(err, dos::kWriteProtectedDisk);
            EXPECT_EQ(wrote, dos::kWriteProtectedDisk);
            EXPECT_TRUE(!placed && staged);
        }
    }
}

// fsck reports what fsck.fat -n finds (0 clean, 1 damaged); --repair
// writes back the sectors fsck.fat -a changes, the bytes before kept in a
// new file beside the image (one there already is left alone) from which
// the image as it was comes back exactly, and ends 0 once clean.
TEST(FatImageRepair, RepairsInPlaceKeepingTheSectorsBefore) {
    struct Case {
        const char* what;
        FatKind kind;
        void (*damage)(const FatImageFile&);
        bool filesKept;   // every file reads as before
    } cases[] = {
        {"FAT16 lost clusters", FatKinds()[1], LostClusters, true},
        {"FAT32 free count stale", FatKinds()[2], StaleFreeCount, true},
        {"FAT16 FAT copies differ", FatKinds()[1], FatsDiffer, true},
        {"FAT16 cross-linked", FatKinds()[1], CrossLink, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        FatImageFile file = MakeFatImage(tmp.path() / "c.img", c.kind);
        file.put("A.TXT", "first file");
        file.put("B.TXT", "second file");
        std::string report;
        {
            auto img = Open(file);
            ASSERT_TRUE(img);
            EXPECT_EQ(img->fsck(false, report), 0) << report;
        }
        c.damage(file);
        const std::string damaged = ReadHostFile(file.path);
        tmp.write("c.img.fsck-1.sectors", "mine");
        auto img = Open(file);
        ASSERT_TRUE(img);
        EXPECT_EQ(img->fsck(false, report), 1);
        EXPECT_NE(report.find("fsck.fat -a on "), std::string::npos) << report;
        EXPECT_EQ(report.find("/proc/self"), std::string::npos) << report;
        EXPECT_EQ(ReadHostFile(file.path), damaged);
        EXPECT_EQ(img->fsck(true, report), 0) << report;
        const fs::path kept = tmp.path() / "c.img.fsck-2.sectors";
        EXPECT_NE(report.find(kept.string()), std::string::npos) << report;
        img.reset();
        EXPECT_EQ(file.fsck(), "");
        EXPECT_EQ(tmp.read("c.img.fsck-1.sectors"), "mine");
        if (c.filesKept) {
            EXPECT_EQ(file.type("A.TXT"), "first file");
            EXPECT_EQ(file.type("B.TXT"), "second file");
        }
        // The kept sectors put back over the repaired image give the image
        // as it was.
        const std::string bytes = ReadHostFile(kept);
        std::string back = ReadHostFile(file.path);
        ASSERT_NE(back, damaged);
        size_t at = bytes.find('\n');
        ASSERT_NE(at, std::string::npos);
        for (++at; at + 12 <= bytes.size();) {
            uint64_t where = 0;
            uint32_t n = 0;
            for (int i = 0; i < 8; ++i) where |= static_cast<uint64_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
            for (int i = 0; i < 4; ++i) n |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 8 + i])) << (8 * i);
            ASSERT_LE(at + 12 + n, bytes.size());
            ASSERT_LE(where + n, back.size());
            back.replace(where, n, bytes.substr(at + 12, n));
            at += 12 + n;
        }
        EXPECT_EQ(at, bytes.size());
        EXPECT_TRUE(back == damaged);
        img = Open(file);
        ASSERT_TRUE(img);
        int fd = MemoryFile("written after");
        EXPECT_EQ(img->writeFile({}, "NEW.TXT", fd, false, 0), 0);
        ::close(fd);
    }
}

// The repair writes only the sectors fsck.fat changed: the free clusters
// beside a lost one keep the bytes a deleted file left in them, and the
// lost cluster's own bytes are kept in a file fsck.fat makes of it.
TEST(FatImageRepair, WritesOnlyWhatFsckFatChanged) {
    TempDir tmp;
    FatImageFile file = MakeFatImage(tmp.path() / "c.img", FatKinds()[1]);
    file.put("A.TXT", "first file");
    file.put("GONE.DAT", std::string(64 << 10, 'g'));
    file.m("mdel", "::GONE.DAT");
    LoseCluster(file, 10);
    const std::string damaged = ReadHostFile(file.path);
    auto img = Open(file);
    ASSERT_TRUE(img);
    std::string report;
    EXPECT_EQ(img->fsck(true, report), 0) << report;
    EXPECT_NE(report.find("FSCKnnnn.REC"), std::string::npos) << report;
    img.reset();
    const std::string repaired = ReadHostFile(file.path);
    ASSERT_EQ(repaired.size(), damaged.size());
    uint8_t boot[512];
    std::memcpy(boot, damaged.data() + file.offset, sizeof boot);
    FatLayout fs;
    ASSERT_TRUE(ReadFatLayout(boot, fs));
    const uint64_t data = file.offset + fs.dataStart();
    EXPECT_TRUE(repaired.compare(data, std::string::npos, damaged, data, std::string::npos) == 0)
        << "a sector past the root folder was written";
    EXPECT_EQ(file.type("A.TXT"), "first file");
    EXPECT_EQ(file.type("FSCK0000.REC").substr(0, 4), "gggg");
}

// A check that cannot say (fsck.fat crashes, outlives its time, refuses
// its arguments) is no check: the write is refused, with the reason, and
// the fsck command says it did not check.
TEST(FatImageDamage, ACheckThatFailsRefusesTheWrite) {
    struct Case {
        const char* what;
        const char* script;
        const char* said;
    } cases[] = {
        {"crashed", "#!/bin/sh\nkill -SEGV $$\n", "crashed"},
        {"hung", "#!/bin/sh\nexec sleep 30\n", "did not end within"},
        {"refused its arguments", "#!/bin/sh\necho 'invalid option' >&2\nexit 2\n", "exit status 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        FatImageFile file = MakeFatImage(tmp.path() / "c.img", FatKinds()[1]);
        file.put("A.TXT", "first file");
        const fs::path bin = tmp.path() / "bin";
        fs::create_directory(bin);
        tmp.write("bin/fsck.fat", c.script);
        fs::permissions(bin / "fsck.fat", fs::perms::owner_all);
        const std::string oldPath = std::getenv("PATH");
        ::setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
        auto img = Open(file);
        ::setenv("PATH", oldPath.c_str(), 1);
        ASSERT_TRUE(img);
        img->callSeconds = 1;
        int fd = MemoryFile("new");
        EXPECT_EQ(img->writeFile({}, "A.TXT", fd, false, 0), dos::kWriteProtectedDisk);
        ::close(fd);
        EXPECT_NE(img->refusal().find("could not be checked"), std::string::npos) << img->refusal();
        EXPECT_NE(img->refusal().find(c.said), std::string::npos) << img->refusal();
        // The fsck command: not checked, and nothing repaired.
        const std::string before = ReadHostFile(file.path);
        std::string report;
        ::setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
        EXPECT_EQ(img->fsck(true, report), 2);
        ::setenv("PATH", oldPath.c_str(), 1);
        EXPECT_NE(report.find("not checked"), std::string::npos) << report;
        EXPECT_NE(report.find(c.said), std::string::npos) << report;
        img.reset();
        EXPECT_TRUE(ReadHostFile(file.path) == before);
    }
}

// A partition with more in use than is copied out for fsck.fat is written
// unchecked, and one line says so; the fsck command copies more, and checks.
TEST(FatImageDamage, APartitionTooBigToCopyIsWrittenUncheckedWithANotice) {
    TempDir tmp;
    FatImageFile file = MakeFatImage(tmp.path() / "c.img", {"FAT32 at sector 2048, 100 MB", 32, 100, 2048});
    file.put("BIG.DAT", std::string(65 << 20, 'b'));
    auto img = Open(file);
    ASSERT_TRUE(img);
    int fd = MemoryFile("new");
    EXPECT_EQ(img->writeFile({}, "A.TXT", fd, false, 0), 0);
    ::close(fd);
    ASSERT_EQ(img->notices().size(), 1u);
    EXPECT_NE(img->notices()[0].find("not checked for damage before writing"), std::string::npos) << img->notices()[0];
    EXPECT_NE(img->notices()[0].find("64 MiB"), std::string::npos) << img->notices()[0];
    std::string report;
    EXPECT_EQ(img->fsck(false, report), 0) << report;
}

// fsck.fat's findings sorted: what a killed write of the program's own or a
// DOS program leaves, and the rest in fsck.fat's words.
TEST(FatImageDamage, FindingsAreSortedByWhatTheyMean) {
    const std::string head = "fsck.fat 4.2 (2021-01-31)\n", tail = "\nLeaving filesystem unchanged.\nc.img: 3 files, 5/4081 clusters\n";
    struct Case {
        std::string out;
        uint64_t lost;
        bool freeCount, fatsDiffer, staging;
        const char* other;
    } cases[] = {
        {"Reclaimed 3 unused clusters (6144 bytes).\n", 3, false, false, false, ""},
        {"Free cluster summary wrong (0 vs. really 137803)\n  Auto-correcting.\n", 0, true, false, false, ""},
        {"FATs differ but appear to be intact.\n  Using first FAT.\n", 0, false, true, false, ""},
        {"/BD~NEW.$$$/CONFIG.SYS\n  File size is 300 bytes, cluster chain length is 0 bytes.\n  Truncating file to 0 "
         "bytes.\n", 0, false, false, true, ""},
        {"/BD~DONE.$$$/A.TXT and\n  /AUTOEXEC.BAT\n  share clusters.\n", 0, false, false, false,
         "/BD~DONE.$$$/A.TXT and /AUTOEXEC.BAT share clusters."},
        {"/BD~NEW.$$$/A.TXT  and\n/BD~NEW.$$$/B.TXT\n  share clusters.\n  Truncating second to 0 bytes.\n", 0, false,
         false, true, ""},
        {"/BD~NEW.$$$/A.TXT  and\n/AUTOEXEC.BAT\n  share clusters.\n", 0, false, false, false,
         "/BD~NEW.$$$/A.TXT  and /AUTOEXEC.BAT share clusters."},
        {"/GAME/SAVE.DAT\n  Contains a free cluster (5). Assuming EOF.\nReclaimed 1 unused cluster (512 bytes).\n", 1,
         false, false, false, "/GAME/SAVE.DAT Contains a free cluster (5). Assuming EOF."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        FsckFindings f = ReadFsckOutput(head + c.out + tail);
        EXPECT_EQ(f.lostClusters, c.lost);
        EXPECT_EQ(f.freeCount, c.freeCount);
        EXPECT_EQ(f.fatsDiffer, c.fatsDiffer);
        EXPECT_EQ(f.staging, c.staging);
        EXPECT_EQ(f.other, c.other);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, FatImageTest, ::testing::ValuesIn(FatKinds()), KindName);

// Opens the image with `script` in place of mtools' `tool` (the real one is
// REAL_TOOL in it), the other tools the real ones.
std::unique_ptr<FatImage> OpenWithTool(const FatImageFile& file, const TempDir& tmp, const std::string& tool,
                                       std::string script) {
    const fs::path bin = tmp.path() / "bin";
    fs::create_directory(bin);
    std::string real = Sh("command -v " + tool);
    real = real.substr(0, real.find('\n'));
    for (size_t at; (at = script.find("REAL_TOOL")) != std::string::npos;) script.replace(at, 9, real);
    tmp.write("bin/" + tool, script);
    fs::permissions(bin / tool, fs::perms::owner_all);
    const std::string oldPath = std::getenv("PATH");
    ::setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
    auto img = Open(file);
    ::setenv("PATH", oldPath.c_str(), 1);
    return img;
}

std::unique_ptr<FatImage> OpenWithMcopy(const FatImageFile& file, const TempDir& tmp, const std::string& script) {
    return OpenWithTool(file, tmp, "mcopy", script);
}

// An mmove that moves the first of several files and then fails, and
// fails at once given one: the pair's write fails with AUTOEXEC.BAT new and
// CONFIG.SYS still staged. The next write of the same run (another file
// replaced)
// must move CONFIG.SYS in first, as a start would, and never drop it; with
// that mmove failing too, it fails and leaves the staging to the start.
TEST(FatImageChild, AWriteAfterAMoveStoppedPartWayFinishesItFirst) {
    TempDir tmp;
    FatImageFile file = MakeFatImage(tmp.path() / "c.img", FatKinds()[1]);
    file.put("AUTOEXEC.BAT", "old");
    file.put("OTHER.TXT", "old other");
    auto img = OpenWithTool(file, tmp, "mmove",
                            "#!/bin/bash\n# -D o SOURCES... TARGET, after -i IMAGE\n"
                            "args=(\"$@\"); n=${#args[@]}\n"
                            "if (( n > 6 )); then REAL_TOOL \"${args[@]:0:5}\" \"${args[n-1]}\"; fi\nexit 1\n");
    ASSERT_TRUE(img);
    EXPECT_NE(WritePair(*img, "new", "new config"), 0);
    EXPECT_EQ(file.type("AUTOEXEC.BAT"), "new");
    int fd = MemoryFile("other");
    EXPECT_NE(img->writeFile({}, "OTHER.TXT", fd, false, 0), 0);
    ::close(fd);
    img.reset();
    img = Open(file);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->completeLeftovers(), 0);
    fd = MemoryFile("other");
    EXPECT_EQ(img->writeFile({}, "OTHER.TXT", fd, false, 0), 0);
    ::close(fd);
    img.reset();
    bool others = false;
    EXPECT_EQ(Pair(file, others), "new new config");
    EXPECT_EQ(file.names().size(), 3u);
    EXPECT_EQ(file.fsck(), "");
}

// An mtools process that neither ends nor heeds SIGTERM (a stand-in on
// PATH, with a child of its own) is killed with its process group once its
// time is up, and the call fails; nothing of it is left running.
TEST(FatImageChild, AHungToolIsKilledWithItsGroup) {
    TempDir tmp;
    FatImageFile file = MakeFatImage(tmp.path() / "c.img", FatKinds()[0]);
    const fs::path pids = tmp.path() / "pids";
    auto img = OpenWithMcopy(file, tmp, "#!/bin/sh\ntrap '' TERM HUP INT\nsleep 60 & echo $$ $! > " +
                                            Quote(pids.string()) + "\nwait\nwait\n");
    ASSERT_TRUE(img);
    img->callSeconds = 1;
    int fd = MemoryFile("x");
    timespec start{}, end{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    EXPECT_NE(img->writeFile({}, "NEW.TXT", fd, false, 0), 0);
    ::clock_gettime(CLOCK_MONOTONIC, &end);
    ::close(fd);
    EXPECT_LT(end.tv_sec - start.tv_sec, 10);
    std::istringstream in(ReadHostFile(pids));
    pid_t shell = 0, sleeper = 0;
    ASSERT_TRUE(in >> shell >> sleeper);
    for (pid_t pid : {shell, sleeper}) {
        // A zombie child of init counts as gone.
        bool gone = false;
        for (int i = 0; i < 200 && !gone; ++i) {
            std::string stat = ReadHostFile("/proc/" + std::to_string(pid) + "/stat");
            gone = stat.empty() || stat.find(") Z ") != std::string::npos;
            if (!gone) ::usleep(10000);
        }
        EXPECT_TRUE(gone) << pid;
    }
}

// mcopy that says it stored a file of which it stored only part (as on an
// image with a wrong free count): the read-back finds it, the write fails
// and the old file stays.
TEST(FatImageChild, AFileStoredWrongIsNeverReportedDone) {
    TempDir tmp;
    FatImageFile file = MakeFatImage(tmp.path() / "c.img", FatKinds()[0]);
    file.put("CONFIG.SYS", "old");
    // The new file, in the staging folder one mcopy writes into the image,
    // is given to the real mcopy cut to 3 bytes.
    const std::string part = (tmp.path() / "part").string();
    auto img = OpenWithMcopy(file, tmp,
                             "#!/bin/bash\nargs=(\"$@\")\nfor i in \"${!args[@]}\"; do\n"
                             "  if [[ \"${args[i]}\" == /*/'BD~NEW.$$$' && -d \"${args[i]}\" ]]; then\n"
                             "    mkdir -p " + Quote(part) + "/'BD~NEW.$$$'; head -c 3 \"${args[i]}/CONFIG.SYS\" > " +
                             Quote(part) + "/'BD~NEW.$$$/CONFIG.SYS'; args[i]=" + Quote(part) +
                             "/'BD~NEW.$$$'\n  fi\ndone\n"
                             "exec REAL_TOOL \"${args[@]}\"\n");
    ASSERT_TRUE(img);
    int fd = MemoryFile("new contents");
    EXPECT_EQ(img->writeFile({}, "CONFIG.SYS", fd, false, 0), dos::kWriteFault);
    ::close(fd);
    EXPECT_NE(img->refusal().find("reads back differently"), std::string::npos) << img->refusal();
    img.reset();
    EXPECT_EQ(file.type("CONFIG.SYS"), "old");
    EXPECT_EQ(file.names(), std::vector<std::string>{"CONFIG.SYS"});
}

// A sparse image on a full host file system: the write is refused before
// it begins, so the FAT and folders are whole (where the host cannot reserve
// blocks, mtools meets the full disk). mtools runs in the C locale whatever
// the user's is: German and French give the same outcomes.
TEST(FatImageChild, AFullHostFileSystemLeavesTheImageWholeInAnyLocale) {
    TempDir tmp;
    const fs::path mnt = tmp.path() / "small";
    fs::create_directory(mnt);
    if (Sh("mount -t tmpfs -o size=2m tmpfs " + Quote(mnt.string()) + " && echo ok").find("ok") == std::string::npos)
        GTEST_SKIP() << "cannot mount a small file system here";
    struct Unmount {
        fs::path at;
        ~Unmount() { Sh("umount " + Quote(at.string())); }
    } unmount{mnt};
    FatImageFile file = MakeFatImage(mnt / "c.img", FatKinds()[1]);
    file.put("CONFIG.SYS", "old");
    const fs::path saved = tmp.path() / "saved.img";
    Sh("cp --sparse=always " + Quote(file.path.string()) + " " + Quote(saved.string()));
    const std::string oldLang = std::getenv("LANG") ? std::getenv("LANG") : "";
    for (bool canReserve : {true, false}) {
        for (const char* locale : {"C", "de_DE.UTF-8", "fr_FR.UTF-8"}) {
            SCOPED_TRACE(std::string(locale) + (canReserve ? "" : ", no reservation"));
            Sh("dd if=/dev/zero of=" + Quote((mnt / "fill").string()) + " bs=64k status=none");
            ::setenv("LANG", locale, 1);
            ::setenv("LC_ALL", locale, 1);
            auto img = Open(file);
            ::setenv("LANG", oldLang.c_str(), 1);
            ::unsetenv("LC_ALL");
            ASSERT_TRUE(img);
            if (!canReserve) img->reserveErrno = EOPNOTSUPP;
            int fd = MemoryFile(std::string(400000, 'n'));
            EXPECT_EQ(img->writeFile({}, "CONFIG.SYS", fd, false, 0), dos::kWriteFault);
            ::close(fd);
            if (canReserve) {
                EXPECT_NE(img->refusal().find("no room on the host"), std::string::npos) << img->refusal();
            }
            img.reset();
            fs::remove(mnt / "fill");
            if (canReserve) {
                EXPECT_EQ(file.type("CONFIG.SYS"), "old");
                EXPECT_EQ(file.fsck(), "");
            }
            Sh("cp --sparse=always " + Quote(saved.string()) + " " + Quote(file.path.string()));
        }
    }
}

// An image another program holds a lease on (as one looking for other
// openers takes for a moment) is in use, never "not a FAT disk image";
// once the lease goes it opens.
TEST(FatImageChild, AnImageUnderALeaseIsInUse) {
    TempDir tmp;
    FatImageFile file = MakeFatImage(tmp.path() / "c.img", FatKinds()[0]);
    auto lease = [&](int mode, int type) {
        const int fd = ::open(file.path.c_str(), mode | O_CLOEXEC);
        // The break signal one whose default is to be ignored.
        EXPECT_EQ(::fcntl(fd, F_SETSIG, SIGURG), 0);
        EXPECT_EQ(::fcntl(fd, F_SETLEASE, type), 0) << std::strerror(errno);
        return fd;
    };
    std::string error;
    // A write lease refuses every other open, a read lease a write.
    int holder = lease(O_RDWR, F_WRLCK);
    DiskImage where = ProbeDiskImage(file.path.string(), 0);
    EXPECT_TRUE(where.busy);
    EXPECT_NE(where.error.find("in use"), std::string::npos) << where.error;
    ::close(holder);
    holder = lease(O_RDONLY, F_RDLCK);
    where = ProbeDiskImage(file.path.string(), 0);
    EXPECT_EQ(where.error, "");
    EXPECT_FALSE(FatImage::open(file.path.string(), where, error));
    EXPECT_NE(error.find("the drive is in use"), std::string::npos) << error;
    ::close(holder);
    EXPECT_TRUE(FatImage::open(file.path.string(), where, error)) << error;
}

// Another image copied over the file while it is open (the same file, new
// bytes): nothing more is written to it, as for a path that names another.
TEST(FatImageChild, AnImageCopiedOverIsNotWritten) {
    TempDir tmp;
    FatImageFile file = MakeFatImage(tmp.path() / "c.img", FatKinds()[0]);
    file.put("A.TXT", "mine");
    FatImageFile other = MakeFatImage(tmp.path() / "other.img", FatKinds()[0]);
    other.put("B.TXT", "theirs");
    auto img = Open(file);
    ASSERT_TRUE(img);
    int fd = MemoryFile("written");
    ASSERT_EQ(img->writeFile({}, "A.TXT", fd, false, 0), 0);
    ASSERT_EQ(img->writeFile({}, "C.TXT", fd, false, 0), 0);
    const std::string theirs = ReadHostFile(other.path);
    // Past the host's time stamp step (a few milliseconds), as a copy by
    // hand always is.
    ::usleep(20000);
    {
        std::ofstream over(file.path, std::ios::binary | std::ios::in | std::ios::out);
        over << theirs;
    }
    EXPECT_EQ(img->writeFile({}, "A.TXT", fd, false, 0), dos::kInvalidDiskChange);
    EXPECT_EQ(img->remove({}, "C.TXT"), dos::kInvalidDiskChange);
    ::close(fd);
    EXPECT_NE(img->refusal().find("changed by another program"), std::string::npos) << img->refusal();
    img.reset();
    EXPECT_TRUE(ReadHostFile(file.path) == theirs);
}

// Writes and deletions of one folder as one batch: five mtools processes
// whatever their number, each file its own result; a name missing is no
// fault of the others.
TEST(FatImageBatch, WritesAndDeletionsGoTogether) {
    TempDir tmp;
    FatImageFile file = MakeFatImage(tmp.path() / "c.img", FatKinds()[1]);
    for (int n = 1; n <= 20; ++n) file.put("F" + std::to_string(n) + ".TXT", "old " + std::to_string(n));
    auto img = Open(file);
    ASSERT_TRUE(img);
    std::vector<int> fds;
    std::vector<FatWrite> batch;
    for (int n = 1; n <= 15; ++n) {
        fds.push_back(MemoryFile("new " + std::to_string(n)));
        batch.push_back({"F" + std::to_string(n) + ".TXT", fds.back()});
    }
    for (int n = 16; n <= 20; ++n) batch.push_back({"F" + std::to_string(n) + ".TXT", -1});
    batch.push_back({"NEW.TXT", fds.front()});
    batch.push_back({"GONE.TXT", -1});
    const int before = img->calls();
    img->writeFiles({}, batch);
    for (int fd : fds) ::close(fd);
    EXPECT_EQ(img->calls() - before, 5);   // mcopy, read-back, mren, mmove, mdeltree
    for (const FatWrite& w : batch) EXPECT_EQ(w.error, 0) << w.name;
    img.reset();
    std::vector<std::string> names = file.names();
    EXPECT_EQ(names.size(), 16u);
    for (int n = 1; n <= 15; ++n) EXPECT_EQ(file.type("F" + std::to_string(n) + ".TXT"), "new " + std::to_string(n));
    EXPECT_EQ(file.type("NEW.TXT"), "new 1");
    EXPECT_EQ(file.fsck(), "");
}
