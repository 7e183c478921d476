// The installed start-up files run in DOSBox: on a folder, a FAT12 floppy
// image and a FAT16 hard-disk image, DOS runs the AUTOEXEC.BAT that
// `select` installed and copies every file the program wrote back out to a
// host folder, byte for byte.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "tests/e2e/dosbox.h"
#include "tests/e2e/tmux_session.h"
#include "tests/support/fat_fixture.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using e2e::DosDrive;
using e2e::RunWithoutTerminal;

namespace {

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Upper-case name to bytes, of a host folder's files.
std::map<std::string, std::string> FolderFiles(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file()) out[Upper(e.path().filename().string())] = ReadHostFile(e.path());
    return out;
}

// Drive C: as a folder or an image, as the program and DOSBox both see it.
struct DosTestDrive {
    DosDrive kind;
    fs::path path;
    std::optional<FatImageFile> image;

    void put(const std::string& name, const std::string& bytes) const {
        if (image) image->put(name, bytes);
        else std::ofstream(path / name, std::ios::binary) << bytes;
    }
    std::map<std::string, std::string> files() const {
        if (!image) return FolderFiles(path);
        std::map<std::string, std::string> out;
        for (const auto& name : image->names()) out[name] = image->type(name);
        return out;
    }
};

const std::string kAutoexec = "@ECHO OFF\r\nPROMPT $P$G\r\n";
const std::string kConfigSys = "FILES=30\r\n";
const std::string kInstallerAutoexec = "@ECHO OFF\r\nREM written by an installer\r\n";

}  // namespace

TEST(DosBox, RunsTheInstalledAutoexecAndReadsBackEveryFile) {
    // The hard disk is 64 whole cylinders of 16 heads and 63 sectors, the
    // geometry DOSBox assumes for an image without -size.
    const FatKind floppy{"FAT12 floppy", 12, 0, 0};
    const FatKind disk{"FAT16 hard disk", 16, 0, 63, 64 * 16 * 63};
    for (DosDrive kind : {DosDrive::Folder, DosDrive::Floppy, DosDrive::HardDisk}) {
        TempDir tmp;
        DosTestDrive drive{kind, tmp.path() / "c", std::nullopt};
        const char letter = kind == DosDrive::Floppy ? 'A' : 'C';
        if (kind == DosDrive::Folder) {
            fs::create_directory(drive.path);
        } else {
            drive.path = tmp.path() / "dos.img";
            drive.image = MakeFatImage(drive.path, kind == DosDrive::Floppy ? floppy : disk);
        }
        SCOPED_TRACE(kind == DosDrive::Folder ? "folder" : drive.image->kind.label);
        drive.put("AUTOEXEC.BAT", kAutoexec);
        drive.put("CONFIG.SYS", kConfigSys);
        tmp.write("marked.bat", "ECHO Marked configuration ran>\\BOOTED.TXT\n");
        tmp.write("marked.sys", "FILES=40\nBUFFERS=20\n");

        const std::string on = drive.path.string();
        auto r = RunWithoutTerminal({"--drive", on, "add", "--title", "Marked", "--autoexec", "marked.bat",
                                     "--config", "marked.sys"},
                                    {}, tmp.path());
        ASSERT_EQ(r.status, 0) << r.err;
        drive.put("AUTOEXEC.BAT", kInstallerAutoexec);   // so the install keeps a pair
        r = RunWithoutTerminal({"--drive", on, "select", "2"}, {}, tmp.path());
        ASSERT_EQ(r.status, 0) << r.err;

        const auto written = drive.files();
        std::vector<std::string> names;
        for (const auto& [name, bytes] : written) names.push_back(name);
        // B_CONFIG.PRV: select's record, for select --previous.
        EXPECT_EQ(names, (std::vector<std::string>{"AUTOEXEC.BAT", "AUTOEXEC.BK1", "B_AUTO1.BAT", "B_AUTO2.BAT",
                                                   "B_CONF1.SYS", "B_CONF2.SYS", "B_CONFIG.DAT", "B_CONFIG.PRV",
                                                   "CONFIG.BK1", "CONFIG.SYS"}));
        EXPECT_EQ(written.at("AUTOEXEC.BAT"), written.at("B_AUTO2.BAT"));
        EXPECT_EQ(written.at("CONFIG.SYS"), written.at("B_CONF2.SYS"));
        EXPECT_EQ(written.at("AUTOEXEC.BK1"), kInstallerAutoexec);
        EXPECT_EQ(written.at("CONFIG.BK1"), kConfigSys);

        const fs::path out = tmp.path() / "out";
        fs::create_directory(out);
        const std::string root = std::string(1, letter) + ":";
        auto run = e2e::RunInDosBox({{letter, drive.path, kind}, {'D', out}},
                                    {root, "CALL \\AUTOEXEC.BAT", "COPY " + root + "\\*.* D:\\"});
        ASSERT_TRUE(run.ok()) << run.report();

        auto after = drive.files();
        ASSERT_TRUE(after.count("BOOTED.TXT")) << run.report();
        EXPECT_EQ(after.at("BOOTED.TXT"), "Marked configuration ran\r\n");
        auto copied = FolderFiles(out);
        EXPECT_EQ(copied.at("BOOTED.TXT"), after.at("BOOTED.TXT"));
        copied.erase("BOOTED.TXT");
        EXPECT_TRUE(copied == written) << "DOS read other bytes than the program wrote";
        for (const auto& [name, bytes] : written)
            EXPECT_EQ(copied.count(name) ? copied.at(name) : "<not copied>", bytes) << name;
        if (drive.image) {
            EXPECT_EQ(drive.image->fsck(), "");
        }
    }
}

// The runner's own failures: a command that never returns is ended at the
// time limit, and a mount DOSBox refuses is reported with DOSBox's words.
TEST(DosBox, RunnerReportsAHangAndAFailedMount) {
    TempDir tmp;
    auto hang = e2e::RunInDosBox({}, {"PAUSE"}, 3);
    EXPECT_FALSE(hang.ended);
    EXPECT_FALSE(hang.finished);
    // A hard disk of 1,000 sectors is no whole number of cylinders.
    tmp.write("odd.img", std::string(1000 * 512, '\0'));
    auto bad = e2e::RunInDosBox({{'C', tmp.path() / "odd.img", DosDrive::HardDisk}}, {"C:"});
    EXPECT_TRUE(bad.ended && bad.finished) << bad.report();
    ASSERT_EQ(bad.mountErrors.size(), 1u) << bad.report();
    EXPECT_NE(bad.mountErrors[0].find("geometry"), std::string::npos) << bad.mountErrors[0];
}

// DOSBox's own FAT driver leaves lost clusters when it rewrites a file; the
// image stays usable: select works (saying so on standard error), fsck
// reports them, and fsck --repair leaves fsck.fat -n clean with every file
// as it was (the lost chain saved as fsck.fat -a saves it, in a new file),
// the bytes it wrote over kept beside the image.
TEST(DosBox, AnImageDosBoxWroteStaysUsable) {
    TempDir tmp;
    const FatKind disk{"FAT16 hard disk", 16, 0, 63, 64 * 16 * 63};
    FatImageFile image = MakeFatImage(tmp.path() / "dos.img", disk);
    image.put("AUTOEXEC.BAT", kAutoexec);
    image.put("CONFIG.SYS", kConfigSys);
    tmp.write("marked.bat", "ECHO Marked\n");
    tmp.write("marked.sys", "FILES=40\n");
    const std::string on = image.path.string();
    auto r = RunWithoutTerminal({"--drive", on, "add", "--title", "Marked", "--autoexec", "marked.bat", "--config",
                                 "marked.sys"},
                                {}, tmp.path());
    ASSERT_EQ(r.status, 0) << r.err;
    auto run = e2e::RunInDosBox({{'C', image.path, DosDrive::HardDisk}},
                                {"C:", "ECHO a first line>GAME.CFG", "ECHO a second line, longer than the first>GAME.CFG",
                                 "MD SAVES", "COPY GAME.CFG SAVES\\SLOT1.SAV", "COPY AUTOEXEC.BAT SAVE.DAT",
                                 "ECHO again>>SAVE.DAT", "DEL SAVE.DAT"});
    ASSERT_TRUE(run.ok()) << run.report();
    const std::string left = image.fsck();
    ASSERT_NE(left.find("unused cluster"), std::string::npos) << "DOSBox left no lost cluster: " << left;

    r = RunWithoutTerminal({"--drive", on, "select", "2"}, {}, tmp.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("lost"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("fsck --repair"), std::string::npos) << r.err;
    auto files = [&] {
        std::map<std::string, std::string> out;
        for (const auto& name : image.names()) out[name] = image.type(name);
        out["SAVES/SLOT1.SAV"] = image.type("SAVES/SLOT1.SAV");
        return out;
    };
    const auto before = files();
    EXPECT_EQ(before.at("AUTOEXEC.BAT"), before.at("B_AUTO2.BAT"));
    EXPECT_EQ(before.at("GAME.CFG"), "a second line, longer than the first\r\n");
    EXPECT_EQ(before.at("SAVES/SLOT1.SAV"), before.at("GAME.CFG"));

    r = RunWithoutTerminal({"--drive", on, "fsck"}, {}, tmp.path());
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("unused cluster"), std::string::npos) << r.out;
    r = RunWithoutTerminal({"--drive", on, "fsck", "--repair"}, {}, tmp.path());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(on + ".fsck-1.sectors"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(on + ".fsck-1.sectors"));
    EXPECT_EQ(image.fsck(), "");
    // What fsck.fat -a does with a lost chain: a new file FSCKnnnn.REC.
    const auto after = files();
    for (const auto& [name, bytes] : before)
        EXPECT_EQ(after.count(name) ? after.at(name) : "<gone>", bytes) << name;
    for (const auto& [name, bytes] : after)
        EXPECT_TRUE(before.count(name) || (name.rfind("FSCK", 0) == 0 && name.size() == 12 && name.substr(8) == ".REC"))
            << name;
    EXPECT_EQ(RunWithoutTerminal({"--drive", on, "fsck"}, {}, tmp.path()).status, 0);
    EXPECT_EQ(RunWithoutTerminal({"--drive", tmp.path().string(), "fsck"}, {}, tmp.path()).status, 2);
}
