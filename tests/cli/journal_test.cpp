// Journals found on a drive: data that is checked whole before any of it is
// acted on. Each planted journal runs on a folder and on a FAT image.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "store/change_set.h"
#include "cli/command_line.h"
#include "cli/run_command.h"
#include "store/config_files.h"
#include "store/journal.h"
#include "app/program.h"
#include "platform/drive/disk_image.h"
#include "platform/drive/fat_image.h"
#include "services/library_state.h"
#include "tests/support/catalog_record.h"
#include "tests/support/fat_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_machine.h"
#include "tests/support/test_platform.h"

namespace fs = std::filesystem;

namespace {

// These bytes are planted both as the root pair and as configuration 1, so list shows
// configuration 1 as installed until a journal changes something.
const std::string kAutoexec = "PROMPT $P$G\r\n";
const std::string kConfigSys = "FILES=30\r\n";

void WriteHostFile(const fs::path& path, const std::string& bytes) {
    // The temporary stream is closed at the end of the statement, so the bytes are in the file
    // when the function returns.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A drive, a folder or a FAT image, holding files by upper-case name.
struct PlantedDrive {
    // Both kinds of drive get the same files, so one expectation serves both. DOS\HIMEM.SYS lies
    // outside the root as the file a planted journal tries to reach and must not change.
    explicit PlantedDrive(bool image) {
        if (image) img = std::make_unique<FatImageFile>(MakeFatImage(tmp.path() / "disk.img", FatKinds()[1]));
        else fs::create_directory(root());
        put("AUTOEXEC.BAT", kAutoexec);
        put("CONFIG.SYS", kConfigSys);
        put("B_CONFIG.DAT", Record("DEFAULT SYSTEM CONFIGURATION", 1) + Record("Games", 2));
        put("B_AUTO1.BAT", kAutoexec);
        put("B_CONF1.SYS", kConfigSys);
        put("B_AUTO2.BAT", "ECHO 2\r\n");
        put("B_CONF2.SYS", "FILES=2\r\n");
        if (img) img->m("mmd", "::DOS");
        else fs::create_directory(root() / "DOS");
        put("DOS\\HIMEM.SYS", "driver");
    }
    fs::path root() const { return tmp.path() / "c"; }
    // Names are given in the DOS way with a backslash; for a folder drive it is turned into the
    // host's separator.
    void put(const std::string& name, const std::string& bytes) const {
        if (img) img->put(name, bytes);
        else {
            std::string rel = name;
            for (char& c : rel)
                if (c == '\\') c = '/';
            WriteHostFile(root() / rel, bytes);
        }
    }
    // Every file of the root and of DOS: upper-case name to bytes.
    std::map<std::string, std::string> files() const {
        // Keys are in upper case with a backslash for either kind of drive, so snapshots compare
        // whatever letter case the host files have.
        std::map<std::string, std::string> out;
        if (img) {
            for (const std::string& n : img->names())
                if (n != "DOS") out[n] = img->type(n);
            out["DOS\\HIMEM.SYS"] = img->type("DOS/HIMEM.SYS");
            return out;
        }
        for (const auto& e : fs::directory_iterator(root()))
            if (e.is_regular_file()) out[Upper(e.path().filename().string())] = ReadHostFile(e.path());
        out["DOS\\HIMEM.SYS"] = ReadHostFile(root() / "DOS" / "HIMEM.SYS");
        return out;
    }
    // One command line on the drive.
    CommandResult run(const std::vector<std::string>& args) {
        // Each call makes a new host, so a journal left by one command is met by the next as it
        // would be at a new start.
        std::unique_ptr<TestPlatform> host;
        if (img) {
            DiskImage where = ProbeDiskImage(img->path.string(), 0);
            std::string error;
            auto fat = FatImage::open(img->path.string(), where, error);
            EXPECT_TRUE(fat) << error;
            host = std::make_unique<TestPlatform>(img->path, std::move(fat));
        } else {
            host = std::make_unique<TestPlatform>(root());
        }
        EXPECT_EQ(host->drive().lock(DriveLock::Exclusive), 0);
        Invocation command;
        std::string error;
        EXPECT_TRUE(ParseCommandLine(args, command, error)) << error;
        AttachLibrary(*host);
        CommandResult r = RunCommand(command);
        // Must run before host is destroyed at the end of the function, as the library was
        // attached to it.
        LibraryCleanup();
        return r;
    }
    TempDir tmp;
    std::unique_ptr<FatImageFile> img;
};

// Adds the heading and the END line that a whole journal needs. The size in a W entry counts the
// bytes alone, not the line break after them: W("AUTOEXEC.BAT", "x") gives "W 1 AUTOEXEC.BAT",
// then "x". A D entry only names a file to delete.
std::string Journal(const std::string& entries) { return "BOOT-DECK JOURNAL 1\r\n" + entries + "END\r\n"; }
std::string W(const std::string& name, const std::string& bytes) {
    return "W " + std::to_string(bytes.size()) + " " + name + "\r\n" + bytes + "\r\n";
}

// The parameter picks the drive: true for a FAT image, false for a folder.
class PlantedJournal : public ::testing::TestWithParam<bool> {};

TEST_P(PlantedJournal, AHostileJournalIsSetAsideAndNeverActedOn) {
    // A valid entry placed ahead of the bad one. If entries were carried out as they were read,
    // AUTOEXEC.BAT would already hold this text when the bad entry was found.
    const std::string fine = W("AUTOEXEC.BAT", "ECHO planted\r\n");
    struct Case {
        const char* what;
        std::string journal;
        const char* found;
    } cases[] = {
        {"a folder's file", Journal(fine + "D DOS\\HIMEM.SYS\r\n"), "entry 2 names 'DOS\\HIMEM.SYS'"},
        {"a drive letter", Journal(W("C:AUTOEXEC.BAT", "x")), "no file boot-deck writes"},
        {"above the root", Journal(fine + W("..", "x")), "entry 2 names '..'"},
        {"a wildcard", Journal(fine + "D *.*\r\n"), "names '*.*'"},
        {"a configuration past the last", Journal(W("B_AUTO51.BAT", "x")), "names 'B_AUTO51.BAT'"},
        {"another file", Journal(W("COMMAND.COM", "x")), "names 'COMMAND.COM'"},
        {"the journal itself", Journal(fine + "D B_CONFIG.JNL\r\n"), "names 'B_CONFIG.JNL'"},
        {"a size that wraps", Journal(fine) + "W 18446744073709551614 CONFIG.SYS\r\nx\r\nEND\r\n",
         "bytes follow its end"},
        {"a size that wraps, alone", "BOOT-DECK JOURNAL 1\r\nW 18446744073709551614 CONFIG.SYS\r\nx\r\nEND\r\n",
         "more than a file the program writes"},
        {"a size past the number", Journal("W 99999999999999999999999 CONFIG.SYS\r\nx\r\n"), "no number"},
        {"a file too large", Journal(W("CONFIG.SYS", std::string(kJournalFileMost + 1, 'x'))),
         "more than a file the program writes"},
        {"no end", Journal(fine).substr(0, Journal(fine).size() - 5), "not whole"},
        {"no journal", "PROMPT $P$G\r\n", "does not begin as a journal does"},
    };
    // The size that wraps is 2^64 - 2: adding the two bytes of the line break in 64 bits gives 0,
    // which would pass a careless check against the length. The case without an end drops the last
    // five bytes, exactly "END" and its line break.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlantedDrive d(GetParam());
        // Taken before the journal is planted, so afterwards the set-aside file is the only
        // difference allowed.
        const auto before = d.files();
        d.put(kJournalFile, c.journal);
        CommandResult r = d.run({"list"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find(c.found), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("set aside as B_CONFIG.BAD"), std::string::npos) << r.err;
        // One line break means one message, so the journal is reported once and nothing else is
        // complained of.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.out.substr(0, 5), "  1 *");
        auto after = d.files();
        // The journal is kept byte for byte under its new name. Should the file be missing,
        // operator[] gives an empty string and the check fails without throwing.
        EXPECT_EQ(after["B_CONFIG.BAD"], c.journal);
        after.erase("B_CONFIG.BAD");
        EXPECT_EQ(after, before);
        r = d.run({"list"});
        EXPECT_EQ(r.err, "") << "once set aside, it is no longer seen";
    }
}

TEST_P(PlantedJournal, AJournalOfTheProgramsOwnFilesIsFinished) {
    PlantedDrive d(GetParam());
    // Planted so that the journal's entry for CONFIG.BK3 has a file to delete; CONFIG.BDK, also
    // named for deletion, does not exist, and that must not stop the rest.
    d.put("CONFIG.BK3", "old");
    const std::string fdconfig = "SHELL=C:\\COMMAND.COM /E:512 /P=C:\\FDAUTO.BAT\r\n";
    // Covers the kinds of name the program may write: catalogue, configuration files up to number
    // 50, both root pairs and the kept copies. One name is in lower case, since letter case must
    // not matter.
    const std::string journal =
        Journal(W("B_CONFIG.DAT", Record("DEFAULT SYSTEM CONFIGURATION", 1)) + "D B_AUTO2.BAT\r\nD b_conf2.sys\r\n" +
                W("AUTOEXEC.BAT", "ECHO new\r\n") + W("CONFIG.SYS", "FILES=40\r\n") + W("FDCONFIG.SYS", fdconfig) +
                W("FDAUTO.BAT", "ECHO free\r\n") + W("AUTOEXEC.BK3", "kept") + "D CONFIG.BK3\r\n" +
                W("B_AUTO50.BAT", "fifty") + "D CONFIG.BDK\r\n");
    d.put(kJournalFile, journal);
    CommandResult r = d.run({"list"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    auto files = d.files();
    EXPECT_EQ(files.count("B_CONFIG.JNL"), 0u);
    // Adding the counts gives 0 only when all three files are gone.
    EXPECT_EQ(files.count("B_AUTO2.BAT") + files.count("B_CONF2.SYS") + files.count("CONFIG.BK3"), 0u);
    EXPECT_EQ(files["AUTOEXEC.BAT"], "ECHO new\r\n");
    EXPECT_EQ(files["CONFIG.SYS"], "FILES=40\r\n");
    EXPECT_EQ(files["FDCONFIG.SYS"], fdconfig);
    EXPECT_EQ(files["FDAUTO.BAT"], "ECHO free\r\n");
    EXPECT_EQ(files["B_AUTO50.BAT"], "fifty");
    EXPECT_EQ(files["AUTOEXEC.BK3"], "kept");
    // No star follows the 1: the journal changed the root pair, which no longer equals
    // configuration 1's files.
    EXPECT_EQ(r.out.substr(0, 35), "  1   DEFAULT SYSTEM CONFIGURATION\n");
}

TEST_P(PlantedJournal, AJournalThatCannotBeFinishedNowIsReadThroughAndLocksOutWriters) {
    PlantedDrive d(GetParam());
    // A read-only CONFIG.SYS blocks the last entry of the journal, while the entries before it
    // could be made.
    if (d.img) d.img->m("mattrib", "+r ::CONFIG.SYS");
    else fs::permissions(d.root() / "CONFIG.SYS", fs::perms(0444));
    const auto before = d.files();
    // B_AUTO2.BAT is written twice with a deletion between, so a reader has to take the last entry
    // for a name, "ECHO journal", and not the first it finds.
    d.put(kJournalFile, Journal(W("B_CONFIG.DAT", Record("DEFAULT SYSTEM CONFIGURATION", 1) + Record("Renamed", 2)) +
                                W("B_AUTO2.BAT", "ECHO old\r\n") + "D B_CONF2.SYS\r\n" + W("B_AUTO2.BAT", "ECHO journal\r\n") +
                                W("AUTOEXEC.BAT", "ECHO new\r\n") + W("CONFIG.SYS", "FILES=40\r\n")));
    const std::string said = "a change left half done could not be finished (CONFIG.SYS: Access denied); "
                             "showing the drive as it will be when it is\n";
    // Readers see the journal's files over the drive's, and say so once.
    const std::vector<std::pair<std::vector<std::string>, std::string>> reads = {
        {{"list"}, "  2   Renamed\n"},
        {{"show", "2", "--autoexec"}, "ECHO journal\n"},
        {{"diff", "1", "2"}, "ECHO journal"},
        {{"check", "--root"}, ""},
    };
    // diff ends with status 1 because the two configurations differ, not because it failed. For
    // check the expected text is empty, which find always meets, so only its status and message
    // are tested.
    for (const auto& [args, shows] : reads) {
        CommandResult r = d.run(args);
        EXPECT_EQ(r.status, args[0] == "diff" ? 1 : 0) << args[0] << ": " << r.err;
        EXPECT_NE(r.out.find(shows), std::string::npos) << args[0] << ": " << r.out;
        EXPECT_EQ(r.err.find("boot-deck: " + said), 0u) << args[0] << ": " << r.err;
        // The first copy of the sentence begins right after "boot-deck: ", well before position
        // said.size(), so a search from there can find only a second copy.
        EXPECT_EQ(r.err.find(said, said.size()), std::string::npos) << args[0] << ": said once";
    }
    CommandResult shown = d.run({"show", "2", "--config"});
    EXPECT_NE(shown.status, 0) << "a file the journal deletes reads as absent: " << shown.out;
    // Run twice to show that a refusal leaves the journal in place and the next writer is refused
    // the same way.
    for (int i = 0; i < 2; ++i) {
        CommandResult r = d.run({"rename", "1", "--title", "X"});
        EXPECT_EQ(r.status, 5);
        EXPECT_NE(r.err.find("cannot be finished (CONFIG.SYS: Access denied)"), std::string::npos) << r.err;
        auto after = d.files();
        after.erase(kJournalFile);
        // The AUTOEXEC.BAT entry could have been made, yet the drive is unchanged apart from the
        // journal: all files are checked before the first is written.
        EXPECT_EQ(after, before) << "no entry is made while another cannot be";
    }
    if (d.img) d.img->m("mattrib", "-r ::CONFIG.SYS");
    else fs::permissions(d.root() / "CONFIG.SYS", fs::perms(0644));
    // With the file writable again, a command that only reads is enough to finish the journal.
    CommandResult r = d.run({"list"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(d.files()["CONFIG.SYS"], "FILES=40\r\n");
    EXPECT_EQ(d.files()["B_AUTO2.BAT"], "ECHO journal\r\n");
}

// Runs each PlantedJournal test on both drives and names them Folder and FatImage in the results
// instead of 0 and 1.
INSTANTIATE_TEST_SUITE_P(Drives, PlantedJournal, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "FatImage" : "Folder"; });

TEST(Journal, ItsBytesReadBackAndEveryCutFails) {
    FileKeep keep{900000000, 123, 0444, 0x21};
    // The three shapes an entry can take: bytes with times and attributes to keep, a deletion, and
    // an empty file. No value means delete and an empty string means write nothing into the file,
    // so the two must not be confused.
    const ChangeSet changes = {{"AUTOEXEC.BAT", std::string("one\r\n"), keep},
                               {"B_CONF2.SYS", std::nullopt},
                               {"B_CONFIG.DAT", std::string()}};
    const std::string whole = JournalBytes(changes);
    ChangeSet back;
    // ReadJournal returns the reason for a refusal, so an empty string means the journal was
    // accepted.
    ASSERT_EQ(ReadJournal(whole, back), "");
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0].bytes, "one\r\n");
    ASSERT_TRUE(back[0].keep);
    EXPECT_EQ(back[0].keep->seconds, 900000000);
    EXPECT_EQ(back[0].keep->nanoseconds, 123);
    EXPECT_EQ(back[0].keep->mode, 0444u);
    EXPECT_EQ(back[0].keep->attributes, 0x21);
    EXPECT_FALSE(back[1].bytes);
    EXPECT_FALSE(back[2].keep);
    // Cuts at every length from 0 to one byte short. Each must be refused, or a journal only
    // partly written would pass for a shorter change.
    for (size_t cut = 0; cut < whole.size(); ++cut) EXPECT_NE(ReadJournal(whole.substr(0, cut), back), "") << cut;
}

TEST(Journal, AJournalThatCannotBeSetAsideIsRemoved) {
    PlantedDrive d(false);
    // A folder under the set-aside name keeps the journal from being renamed to it, which forces
    // the other way out: removing it.
    fs::create_directory(d.root() / kSetAsideJournalFile);
    d.put(kJournalFile, Journal(W("AUTOEXEC.BAT", "x") + "D DOS\\HIMEM.SYS\r\n"));
    CommandResult r = d.run({"list"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("it was removed, never acted on"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(d.root() / kJournalFile));
    // The first entry was valid by itself, but the journal is refused as a whole, so it must not
    // have been made.
    EXPECT_EQ(d.files()["AUTOEXEC.BAT"], kAutoexec);
}

TEST(Journal, ALargeJournalIsSetAsideUnread) {
    PlantedDrive d(false);
    const fs::path journal = d.root() / kJournalFile;
    WriteHostFile(journal, "BOOT-DECK JOURNAL 1\r\n");
    // Extends the file to 3 GiB without writing the data. The ull is needed because 3 << 30 does
    // not fit in a 32-bit int.
    fs::resize_file(journal, 3ull << 30);   // sparse
    CommandResult r = d.run({"list"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("larger than a journal can be"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(journal));
    // The size shows that the whole file was moved to the set-aside name, not cut short.
    EXPECT_EQ(fs::file_size(d.root() / kSetAsideJournalFile), 3ull << 30);
}

TEST(Journal, AChangeStoppedPartWayIsNotMadeTwice) {
    PlantedDrive d(false);
    d.put(kJournalFile, Journal(W("AUTOEXEC.BAT", "ECHO new\r\n") + W("CONFIG.SYS", "FILES=40\r\n")));
    // The first start: AUTOEXEC.BAT is made, CONFIG.SYS fails.
    {
        // Built here and not through run, because the hook has to be set on the drive before the
        // command starts.
        TestPlatform host(d.root());
        int renames = 0;
        // The journal is already on the drive and needs no rename of its own, so here the second
        // rename is the one for CONFIG.SYS.
        host.drive().faults.hook = [&](DriveCall call) { return call == DriveCall::Rename && ++renames == 2 ? EIO : 0; };
        Invocation rename;
        std::string error;
        ASSERT_TRUE(ParseCommandLine({"rename", "1", "--title", "X"}, rename, error));
        AttachLibrary(host);
        EXPECT_EQ(RunCommand(rename).status, 5);
        LibraryCleanup();
    }
    EXPECT_EQ(d.files()["AUTOEXEC.BAT"], "ECHO new\r\n");
    // Changes the file after its entry was made. Starting over from the first entry would bring
    // back "ECHO new" and lose this edit, so the next start has to go on with CONFIG.SYS alone.
    d.put("AUTOEXEC.BAT", "REM edited by hand\r\n");
    EXPECT_EQ(d.run({"list"}).status, 0);
    EXPECT_EQ(d.files()["AUTOEXEC.BAT"], "REM edited by hand\r\n");
    EXPECT_EQ(d.files()["CONFIG.SYS"], "FILES=40\r\n");
}

TEST(Journal, TheFullScreenStartsNothingBesideAJournalItCannotFinish) {
    PlantedDrive d(false);
    fs::permissions(d.root() / "CONFIG.SYS", fs::perms(0444));
    d.put(kJournalFile, Journal(W("AUTOEXEC.BAT", "ECHO new\r\n") + W("CONFIG.SYS", "FILES=40\r\n")));
    TestPlatform host(d.root());
    host.type("\x1b");
    // The program leaves by ending, not by returning a status, so RunToEnd hands back how it
    // ended; an empty result means there was no such end.
    std::optional<ProgramEnd> end = RunToEnd([&] { RunProgram(host); });
    ASSERT_TRUE(end);
    EXPECT_EQ(end->status, 5);
    EXPECT_NE(end->message.find("cannot be finished (CONFIG.SYS: Access denied)"), std::string::npos) << end->message;
    // AUTOEXEC.BAT comes first in the journal and is writable, yet it is untouched, because
    // CONFIG.SYS behind it cannot be replaced.
    EXPECT_EQ(d.files()["AUTOEXEC.BAT"], kAutoexec);
}

}  // namespace
