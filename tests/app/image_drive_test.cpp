// The commands on a FAT image give what they give on a folder: the same
// files and bytes, the same sounds, the same end. Each flow runs twice, on a
// folder and on an image of each FAT kind, and the image is checked with
// fsck.fat and mtype afterwards.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>
#include <fstream>

#include "cli/command_line.h"
#include "cli/run_command.h"
#include "store/config_files.h"
#include "app/program.h"
#include "platform/drive/disk_image.h"
#include "platform/drive/fat_image.h"
#include "platform/pc_keys.h"
#include "services/library_state.h"
#include "tests/support/catalog_record.h"
#include "tests/support/fat_fixture.h"
#include "tests/support/test_platform.h"

namespace fs = std::filesystem;

namespace {

const std::string kAutoexec = "PROMPT $P$G\r\nPATH C:\\DOS\r\n";
const std::string kConfigSys = "FILES=30\r\nBUFFERS=20\r\n";

struct Outcome {
    int status = -1;
    bool restarted = false;
    std::string failedCopies;
    std::string message;   // the end's
    int effects = 0;
    int beeps = 0;
    std::map<std::string, std::string> files;   // upper-case name: bytes

    bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
    os << "status " << o.status << (o.restarted ? " restarted" : "") << " failed [" << o.failedCopies
       << "] effects " << o.effects << " beeps " << o.beeps << " files:";
    for (const auto& [n, b] : o.files) os << " " << n << "(" << b.size() << ")";
    return os;
}

using Script = std::function<void(TestPlatform&)>;

Outcome Run(TestPlatform& host, const Script& script) {
    Outcome out;
    script(host);
    host.idleBudget = 20;
    try {
        RunProgram(host);
    } catch (const ProgramEnd& end) {
        EXPECT_FALSE(end.scriptExhausted) << "the program still waited for input:\n" << [&] {
            std::string rows;
            for (int r = 1; r <= 25; ++r) rows += host.rowText(r) + "\n";
            return rows;
        }();
        out.status = end.status;
        out.restarted = end.restarted;
        out.failedCopies = end.failedCopies;
        out.message = end.message;
    }
    out.effects = host.count(SoundKind::Effect);
    out.beeps = host.count(SoundKind::ConsoleBeep);
    return out;
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

Outcome OnFolder(const std::map<std::string, std::string>& files, const std::string& readOnly, const Script& script) {
    TempDir tmp;
    for (const auto& [name, bytes] : files) tmp.write(name, bytes);
    if (!readOnly.empty()) fs::permissions(tmp.path() / readOnly, fs::perms::owner_write, fs::perm_options::remove);
    TestPlatform host(tmp.path());
    Outcome out = Run(host, script);
    for (const auto& e : fs::directory_iterator(tmp.path()))
        out.files[Upper(e.path().filename().string())] = tmp.read(e.path().filename().string());
    return out;
}

std::unique_ptr<FatImage> OpenImage(const FatImageFile& file, const std::vector<std::string>& early = {}) {
    DiskImage where = ProbeDiskImage(file.path.string(), 0);
    EXPECT_EQ(where.error, "");
    std::string error;
    auto img = FatImage::open(file.path.string(), where, error, false, true, early);
    EXPECT_TRUE(img) << error;
    if (img) {
        img->ownName = ProgramFileName;
        img->repairCommand = RepairCommandLine;
    }
    return img;
}

Outcome OnImage(const FatImageFile& file, const Script& script, int* calls = nullptr) {
    auto img = OpenImage(file);
    if (!img) return {};
    FatImage* engine = img.get();
    TestPlatform host(file.path, std::move(img));
    EXPECT_EQ(host.drive().lock(DriveLock::Exclusive), 0);
    const int before = engine->calls();
    Outcome out = Run(host, script);
    if (calls) *calls = engine->calls() - before;
    for (const auto& name : file.names()) out.files[name] = file.type(name);
    return out;
}

void Keys(TestPlatform& h, const std::string& s) { h.type(s); }
void F1(TestPlatform& h) { h.ext(scan::F1); }

// Add "Second", saving both files as they come.
void AddSecond(TestPlatform& h) {
    Keys(h, "a\rSecond\r");
    F1(h);
    F1(h);
}

// Add "Second"; edit configuration 2 (a line typed into each file); quit.
void AddEditQuit(TestPlatform& h) {
    AddSecond(h);
    Keys(h, "e\r");
    h.ext(scan::Down);
    Keys(h, "\r\r");
    Keys(h, "REM edited\r");
    F1(h);
    Keys(h, "DOS=HIGH\r");
    F1(h);
    Keys(h, "\x1b");   // the menu opens on Quit
}

// Add "Second" and select it.
void AddSelect(TestPlatform& h) {
    AddSecond(h);
    Keys(h, "s\r");
    h.ext(scan::Down);
    Keys(h, "\r");
}

void SelectFirst(TestPlatform& h) { Keys(h, "s\r\r"); }

// The names of files whose bytes differ, or that only one side has.
std::string Differences(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b) {
    std::string out;
    for (const auto& [name, bytes] : a)
        if (!b.count(name) || b.at(name) != bytes) out += name + " ";
    for (const auto& [name, bytes] : b)
        if (!a.count(name)) out += name + " ";
    return out;
}

class ImageDrive : public ::testing::TestWithParam<FatKind> {
protected:
    TempDir tmp;
    FatImageFile file = MakeFatImage(tmp.path() / "c.img", GetParam());
};

std::string KindName(const ::testing::TestParamInfo<FatKind>& info) { return "FAT" + std::to_string(info.param.bits); }

}  // namespace

TEST_P(ImageDrive, CommandsGiveWhatTheyGiveOnAFolder) {
    const std::map<std::string, std::string> root = {{"AUTOEXEC.BAT", kAutoexec}, {"CONFIG.SYS", kConfigSys}};
    struct Case {
        const char* label;
        Script script;
    } cases[] = {
        {"first run, Add, Edit", AddEditQuit},
        {"Add, Select", AddSelect},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        for (const auto& name : file.names()) file.m("mdel", Quote("::" + name));
        for (const auto& [name, bytes] : root) file.put(name, bytes);
        Outcome folder = OnFolder(root, "", c.script);
        int calls = 0;
        Outcome image = OnImage(file, c.script, &calls);
        EXPECT_GT(folder.files.size(), 4u);
        EXPECT_EQ(Differences(image.files, folder.files), "");
        image.files = folder.files = {};
        EXPECT_EQ(image, folder);
        EXPECT_EQ(file.fsck(), "");
        std::printf("[ image    ] %s, %s: %d mtools calls\n", GetParam().label, c.label, calls);
    }
    // Select's copies carry the configuration files' DOS date and time over.
    const std::string listing = file.m("mdir", "::AUTOEXEC.BAT ::B_AUTO2.BAT");
    auto stampOf = [&](const std::string& name) {
        size_t at = listing.find(name.substr(0, name.find('.')));
        return at == std::string::npos ? std::string("?") : listing.substr(at + 20, 20);
    };
    EXPECT_EQ(stampOf("AUTOEXEC.BAT"), stampOf("B_AUTO2.BAT")) << listing;
}

// A read-only AUTOEXEC.BAT is not replaced, and the read-only and hidden
// attributes travel with the copies; files that another tool wrote in lower
// case with long names are found as DOS finds them.
TEST_P(ImageDrive, ReadOnlyHiddenAndLowerCaseRootFiles) {
    file.put("autoexec.bat", kAutoexec, "+r", true);
    file.put("config.sys", kConfigSys, "+h", true);
    Outcome folder = OnFolder({{"autoexec.bat", kAutoexec}, {"config.sys", kConfigSys}}, "autoexec.bat", SelectFirst);
    Outcome image = OnImage(file, SelectFirst);
    EXPECT_EQ(Differences(image.files, folder.files), "");
    EXPECT_EQ(image, folder);
    EXPECT_EQ(image.failedCopies, "AUTOEXEC.BAT");
    EXPECT_EQ(file.attrs("B_AUTO1.BAT"), "AR");
    EXPECT_EQ(file.attrs("B_CONF1.SYS"), "AH");
    EXPECT_EQ(file.attrs("CONFIG.SYS"), "AH");
    EXPECT_EQ(file.fsck(), "");
}

// A full image, the first run's files and configuration 2 on it; the files
// as they are then.
std::map<std::string, std::string> FillUp(const FatImageFile& file) {
    file.put("AUTOEXEC.BAT", kAutoexec);
    file.put("CONFIG.SYS", kConfigSys);
    OnImage(file, [](TestPlatform& h) {
        Keys(h, "a\rSecond\r");
        F1(h);
        F1(h);
        Keys(h, "\x1b");
    });
    // One file takes every free byte.
    std::string listing = file.m("mdir", "::");
    size_t at = listing.find(" bytes free");
    EXPECT_NE(at, std::string::npos);
    size_t from = listing.rfind('\n', at) + 1;
    std::string digits;
    for (char c : listing.substr(from, at - from))
        if (c >= '0' && c <= '9') digits += c;
    file.put("FILL", std::string(std::stoul(digits), 'f'));
    EXPECT_NE(file.m("mdir", "::").find(" 0 bytes free"), std::string::npos);
    std::map<std::string, std::string> files;
    for (const auto& name : file.names()) files[name] = file.type(name);
    EXPECT_EQ(files.count("B_AUTO2.BAT"), 1u);
    return files;
}

// On a full image Add's F1 fails the save and Select's copies fail, as on
// a full folder, and every file stays as it was.
TEST_P(ImageDrive, AFullImageFailsAddsSave) {
    const auto before = FillUp(file);
    Outcome add = OnImage(file, [](TestPlatform& h) {
        Keys(h, "a\rNo room\r");
        F1(h);
    });
    EXPECT_EQ(add.status, kExitSaveFailed);
    EXPECT_EQ(Differences(add.files, before), "");
    EXPECT_EQ(file.fsck(), "");
}

// Edit writes the title's record before it opens the editor: on a full
// image that write fails, with its beep, and the editor never opens.
TEST_P(ImageDrive, AFullImageRefusesEditsTitle) {
    const auto before = FillUp(file);
    Outcome edit = OnImage(file, [](TestPlatform& h) {
        Keys(h, "e\r");
        h.ext(scan::Down);
        Keys(h, "\r\r\x1b");
    });
    EXPECT_EQ(edit.status, kExitQuit);
    EXPECT_EQ(edit.beeps, 1);
    EXPECT_EQ(Differences(edit.files, before), "");
    EXPECT_EQ(file.fsck(), "");
}

TEST_P(ImageDrive, AFullImageFailsSelectsCopies) {
    const auto before = FillUp(file);
    Outcome select = OnImage(file, SelectFirst);
    EXPECT_TRUE(select.restarted);
    EXPECT_EQ(select.failedCopies, "AUTOEXEC.BAT, CONFIG.SYS");
    EXPECT_EQ(select.beeps, 2);
    EXPECT_EQ(Differences(select.files, before), "");
    EXPECT_EQ(file.fsck(), "");
}

// A damaged image is a write-protected disk to the full screen: Add's F1
// ends with that error's text, Select beeps once a file; nothing is written,
// and the refusal names the finding and the repair.
TEST(ImageDamage, TheFullScreenMeetsAWriteProtectedDisk) {
    TempDir tmp;
    FatImageFile file = MakeFatImage(tmp.path() / "c.img", FatKinds()[1]);
    file.put("A.TXT", "first file");
    file.put("B.TXT", "second file");
    file.put("AUTOEXEC.BAT", kAutoexec);
    file.put("CONFIG.SYS", kConfigSys);
    OnImage(file, [](TestPlatform& h) {
        AddSecond(h);
        Keys(h, "\x1b");
    });
    CrossLink(file);   // A.TXT and B.TXT share a cluster
    const std::string before = ReadHostFile(file.path);
    struct Case {
        const char* what;
        Script script;
        int status;
        const char* message;
        int beeps;
        const char* failed;
    } cases[] = {
        {"Add", [](TestPlatform& h) {
             Keys(h, "a\rThird\r");
             F1(h);
         }, kExitSaveFailed, "Attempt to write on write-protected disk", 0, ""},
        {"Select", SelectFirst, kExitRestartPending, "", 2, "AUTOEXEC.BAT, CONFIG.SYS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto img = OpenImage(file);
        ASSERT_TRUE(img);
        FatImage* engine = img.get();
        TestPlatform host(file.path, std::move(img));
        ASSERT_EQ(host.drive().lock(DriveLock::Exclusive), 0);
        const Outcome out = ::Run(host, c.script);
        EXPECT_EQ(out.status, c.status);
        EXPECT_EQ(out.message, c.message);
        EXPECT_EQ(out.beeps, c.beeps);
        EXPECT_EQ(out.failedCopies, c.failed);
        EXPECT_NE(engine->refusal().find("share clusters"), std::string::npos) << engine->refusal();
        EXPECT_NE(engine->refusal().find("fsck --repair"), std::string::npos) << engine->refusal();
        EXPECT_TRUE(ReadHostFile(file.path) == before);
    }
}

// What a run killed during a write leaves: a staging folder recorded whole
// (BD~DONE.$$$) is moved into place whole, one that is not (BD~NEW.$$$) is
// dropped whole, whatever targets exist, and so are the deletions it lists;
// a recorded one naming a file the program never writes is dropped. Runs before the staging folder left
// temporary files and a record of names: each temporary file whose target
// is gone takes its name, the others and the record go.
TEST_P(ImageDrive, AKilledReplacementIsFinishedAtTheNextStart) {
    struct Case {
        const char* label;
        const char* journal;            // null: none
        std::vector<const char*> gone;  // targets deleted before the kill
        std::string autoexec, config;   // the files after the next start ("-": none)
        const char* staged = nullptr;   // the new files in this staging folder, no record
        const char* planted = nullptr;  // a third staged file
        const char* list = nullptr;     // the staged list of files deleted (B_AUTO9.BAT is there)
        bool deleted = false;           // B_AUTO9.BAT is gone after the next start
    } cases[] = {
        {"one file, record of one name", "CONFIG.SYS", {"CONFIG.SYS"}, kAutoexec, "new config"},
        {"two files, the first renamed", "BD~NEW.$$$ AUTOEXEC.BAT\r\nBD~NEW1.$$$ CONFIG.SYS\r\n", {"CONFIG.SYS"},
         kAutoexec, "new config"},
        {"two files, both targets gone", "BD~NEW.$$$ AUTOEXEC.BAT\r\nBD~NEW1.$$$ CONFIG.SYS\r\n",
         {"AUTOEXEC.BAT", "CONFIG.SYS"}, "new autoexec", "new config"},
        {"a record naming a file never written", "BD~NEW.$$$ IO.SYS\r\n", {}, kAutoexec, kConfigSys},
        {"killed while copying: no record", nullptr, {}, kAutoexec, kConfigSys},
        {"staged, not whole", nullptr, {}, kAutoexec, kConfigSys, kFatTempName},
        {"staged, not whole, no root CONFIG.SYS", nullptr, {"CONFIG.SYS"}, kAutoexec, "-", kFatTempName},
        {"staged whole", nullptr, {}, "new autoexec", "new config", kFatDoneName},
        {"staged whole, one moved", nullptr, {"CONFIG.SYS"}, "new autoexec", "new config", kFatDoneName},
        {"staged whole, naming a file never written", nullptr, {}, kAutoexec, kConfigSys, kFatDoneName, "IO.SYS"},
        {"staged whole, a file deleted", nullptr, {}, "new autoexec", "new config", kFatDoneName, nullptr,
         "B_AUTO9.BAT\r\n", true},
        {"staged whole, one moved, a file deleted", nullptr, {"CONFIG.SYS"}, "new autoexec", "new config",
         kFatDoneName, nullptr, "B_AUTO9.BAT\r\n", true},
        {"staged, not whole, a file deleted", nullptr, {}, kAutoexec, kConfigSys, kFatTempName, nullptr,
         "B_AUTO9.BAT\r\n"},
        {"staged whole, deleting a file never written", nullptr, {}, kAutoexec, kConfigSys, kFatDoneName, nullptr,
         "B_AUTO9.BAT\r\nIO.SYS\r\n"},
        {"staged whole, deleting a file also staged", nullptr, {}, kAutoexec, kConfigSys, kFatDoneName, nullptr,
         "CONFIG.SYS\r\nB_AUTO9.BAT\r\n"},
        {"staged whole, the list cut short", nullptr, {}, kAutoexec, kConfigSys, kFatDoneName, nullptr,
         "B_AUTO9.BAT\r\nB_AU"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (const auto& name : file.names()) file.m("mdeltree", Quote("::" + name));
        file.put("AUTOEXEC.BAT", kAutoexec);
        file.put("CONFIG.SYS", kConfigSys);
        const bool one = c.journal && std::string(c.journal).find(' ') == std::string::npos;
        if (c.staged) {
            file.m("mmd", Quote(std::string("::") + c.staged));
            file.put(std::string(c.staged) + "/CONFIG.SYS", "new config");
            file.put(std::string(c.staged) + "/AUTOEXEC.BAT", "new autoexec");
            if (c.planted) file.put(std::string(c.staged) + "/" + c.planted, "planted");
            if (c.list) file.put(std::string(c.staged) + "/" + kFatGoneName, c.list);
        } else {
            file.put(one ? kFatTempName : "BD~NEW1.$$$", "new config");
            if (!one) file.put(kFatTempName, "new autoexec");
        }
        if (c.journal) file.put(kFatJournalName, c.journal);
        if (c.list) file.put("B_AUTO9.BAT", "REM 9");
        for (const char* name : c.gone) file.m("mdel", Quote(std::string("::") + name));
        Outcome image = OnImage(file, [](TestPlatform& h) { Keys(h, "\x1b"); });
        std::vector<std::string> names = file.names();
        std::sort(names.begin(), names.end());
        std::vector<std::string> want = {"AUTOEXEC.BAT"};
        if (c.list && !c.deleted) want.push_back("B_AUTO9.BAT");
        if (c.config != "-") want.push_back("CONFIG.SYS");
        EXPECT_EQ(names, want);
        EXPECT_EQ(image.files["AUTOEXEC.BAT"], c.autoexec);
        if (c.config != "-") {
            EXPECT_EQ(image.files["CONFIG.SYS"], c.config);
        }
        EXPECT_EQ(file.fsck(), "");
    }
}

// The command line on an image of 50 configurations: list reads the root
// (mdir, mattrib) and, in one mcopy, the catalogue and the files whose sizes
// are the root files'; select also writes both root files together and
// reads them back in one mcopy; remove and move of many files as few.
TEST_P(ImageDrive, CommandLineCommandsRunFewMtoolsProcesses) {
    const fs::path staged = tmp.path() / "staged";
    fs::create_directory(staged);
    auto stage = [&](const std::string& name, const std::string& bytes) { std::ofstream(staged / name, std::ios::binary) << bytes; };
    std::string catalogue;
    for (int n = 1; n <= 50; ++n) {
        catalogue += Record("Configuration " + std::to_string(n), n);
        // Every fifth pair is the root pair's, and those after 25 have a
        // batch file of the root's size with other bytes.
        const bool held = n % 5 == 1;
        std::string batch = held ? kAutoexec : n > 25 ? std::string(kAutoexec.size(), 'x') : "REM " + std::to_string(n);
        stage("B_AUTO" + std::to_string(n) + ".BAT", batch);
        stage("B_CONF" + std::to_string(n) + ".SYS", held ? kConfigSys : "FILES=" + std::to_string(n));
    }
    stage("B_CONFIG.DAT", catalogue);
    stage("AUTOEXEC.BAT", kAutoexec);
    stage("CONFIG.SYS", kConfigSys);
    Sh("MTOOLS_NO_VFAT=1 mcopy -i " + file.at() + " " + Quote(staged.string()) + "/* ::/");

    auto run = [&](const std::vector<std::string>& args, int& calls, const std::vector<std::string>& early = {}) {
        auto img = OpenImage(file, early);
        FatImage* engine = img.get();
        TestPlatform host(file.path, std::move(img));
        EXPECT_EQ(host.drive().lock(DriveLock::Exclusive), 0);
        Invocation command;
        std::string error;
        EXPECT_TRUE(ParseCommandLine(args, command, error)) << error;
        AttachLibrary(host);
        CommandResult r = RunCommand(command);
        LibraryCleanup();
        calls = engine->calls();
        return r;
    };
    int calls = 0;
    CommandResult list = run({"list"}, calls);
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_LE(calls, 3);
    int installed = 0;
    for (size_t at = 0; (at = list.out.find(" * ", at)) != std::string::npos; ++at) ++installed;
    EXPECT_EQ(installed, 10) << list.out;

    CommandResult select = run({"select", "2"}, calls);
    EXPECT_EQ(select.status, 0) << select.err;
    // The list's three; the pair's mcopy, read-back, mren, mmove and mrd:
    // the staging alone makes the pair whole, no journal is written.
    EXPECT_LE(calls, 8);
    EXPECT_EQ(file.type("AUTOEXEC.BAT"), "REM 2");
    EXPECT_EQ(file.type("CONFIG.SYS"), "FILES=2");
    EXPECT_EQ(file.fsck(), "");
    // As the program opens the image for select: what it reads is copied
    // out beside the listing, so no later read runs.
    CommandResult back = run({"select", "1"}, calls, InstallFilePatterns());
    EXPECT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(calls, 8);
    EXPECT_EQ(file.type("AUTOEXEC.BAT"), kAutoexec);
    EXPECT_EQ(file.type("CONFIG.SYS"), kConfigSys);
    EXPECT_EQ(file.fsck(), "");
    std::printf("[ image    ] %s, 50 configurations: list and select 2 ran %d mtools calls\n", GetParam().label, calls);

    // Changes of many files: every file read beside the listing, one
    // staging write for all, the deletions listed in it; no journal.
    const std::string moved = file.type("B_AUTO3.BAT");
    CommandResult removed = run({"remove", "2"}, calls, InstallFilePatterns());
    EXPECT_EQ(removed.status, 0) << removed.err;
    EXPECT_LE(calls, 8);
    EXPECT_EQ(file.type("B_AUTO2.BAT"), moved);
    CommandResult move = run({"move", "2", "49"}, calls, InstallFilePatterns());
    EXPECT_EQ(move.status, 0) << move.err;
    EXPECT_LE(calls, 8);
    EXPECT_EQ(file.fsck(), "");
    std::printf("[ image    ] %s, 50 configurations: remove 2 and move 2 49 ran %d mtools calls\n", GetParam().label, calls);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ImageDrive, ::testing::ValuesIn(FatKinds()), KindName);
