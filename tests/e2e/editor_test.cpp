// The editor in a real terminal: edit both files of a configuration with
// keys and the mouse, save them with F1 and compare their bytes; leave
// without saving; a save that fails ends the program with its message.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/e2e/menu_steps.h"
#include "tests/e2e/tmux_session.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using e2e::TmuxSession;

namespace {

const std::string kBatch = "@ECHO OFF\r\nPATH C:\\DOS\r\nSET TEMP=C:\\TMP\r\n\x1A";
const std::string kDriver = "FILES=30\r\nDEVICE=C:\\DRIVERS\\MOUSE.SYS\r\n\x1A";

// Adds configuration 2 ("Editor test") and gives its files the contents above.
void AddConfiguration(TmuxSession& s, const TempDir& drive) {
    ASSERT_NO_FATAL_FAILURE(e2e::AddByKeys(s, "Editor test", 2));
    drive.write("B_AUTO2.bat", kBatch);
    drive.write("B_conf2.sys", kDriver);
}

// Edit configuration 2, keeping its title: ends in the batch file's editor.
void OpenEdit(TmuxSession& s) { e2e::OpenEditByKeys(s, "Editor test", 2); }

TmuxSession::Options OnDrive(const TempDir& drive) {
    drive.write("AUTOEXEC.BAT", "@ECHO OFF\r\nPROMPT $P$G\r\n");
    drive.write("CONFIG.SYS", "FILES=30\r\n");
    TmuxSession::Options o;
    o.drive = drive.path();
    return o;
}

TEST(EditorInTerminal, EditsAndSavesBothFiles) {
    TempDir drive;
    TmuxSession s(OnDrive(drive));
    ASSERT_NO_FATAL_FAILURE(AddConfiguration(s, drive));
    ASSERT_NO_FATAL_FAILURE(OpenEdit(s));
    EXPECT_TRUE(s.waitForRow(2, "PATH C:\\DOS")) << s.dump();
    EXPECT_TRUE(s.waitForRow(25, "Row 1 Col 1")) << s.dump();

    // A click at the end of line 1, typing, Down, Ctrl+Y on the last line,
    // Enter (overwrite mode: next line), typing.
    s.click(2, 13);
    ASSERT_TRUE(s.waitForRow(25, "Row 1 Col 12")) << s.dump();
    s.type(";C:\\UTIL");
    s.keys({"Down", "C-y", "Enter"});
    s.type("ECHO done");
    ASSERT_TRUE(s.waitForRow(25, "Row 2 Col 10")) << s.dump();
    EXPECT_TRUE(s.waitForRow(2, "PATH C:\\DOS;C:\\UTIL")) << s.dump();
    s.keys({"F1"});

    // Ctrl+T on the M of MOUSE, then Ins and Home and a typed prefix.
    ASSERT_TRUE(s.waitForText("FILE=B_conf2.sys")) << s.dump();
    for (int i = 0; i < 18; ++i) s.keys({"Right"});
    ASSERT_TRUE(s.waitForRow(25, "Row 1 Col 19")) << s.dump();
    s.keys({"C-t"});
    ASSERT_TRUE(s.waitForRow(2, "DEVICE=C:.SYS ")) << s.dump();
    s.keys({"IC", "Home"});
    s.type("REM ");
    ASSERT_TRUE(s.waitForRow(2, "REM DEVICE=C:.SYS")) << s.dump();
    s.keys({"F1"});

    ASSERT_TRUE(s.waitUntil([&] { return s.screen()[4].find("EDIT CONFIGURATION") == std::string::npos; }))
        << s.dump();
    ASSERT_TRUE(s.waitForText("Quit program")) << s.dump();
    EXPECT_EQ(drive.read("B_AUTO2.bat"), "@ECHO OFF\r\nPATH C:\\DOS;C:\\UTIL\r\nECHO done\r\n\r\n\x1A");
    EXPECT_EQ(drive.read("B_conf2.sys"), "FILES=30\r\nREM DEVICE=C:.SYS\r\n\r\n\x1A");
    s.keys({"Escape"});
    EXPECT_EQ(s.waitForExit(), 0) << s.dump();
}

TEST(EditorInTerminal, MouseAndEscLeaveWithoutSaving) {
    TempDir drive;
    TmuxSession s(OnDrive(drive));
    ASSERT_NO_FATAL_FAILURE(AddConfiguration(s, drive));

    // Right click in the batch file, a click on the top frame in the driver file.
    ASSERT_NO_FATAL_FAILURE(OpenEdit(s));
    s.type("junk");
    ASSERT_TRUE(s.waitForRow(2, "junk C:\\DOS")) << s.dump();
    s.click(10, 30, 2);
    ASSERT_TRUE(s.waitForText("FILE=B_conf2.sys")) << s.dump();
    s.type("junk");
    ASSERT_TRUE(s.waitForRow(2, "junkCE=")) << s.dump();
    s.click(1, 40);
    ASSERT_TRUE(s.waitForText("Quit program")) << s.dump();

    // ESC in both.
    ASSERT_NO_FATAL_FAILURE(OpenEdit(s));
    s.type("more");
    s.keys({"Escape"});
    ASSERT_TRUE(s.waitForText("FILE=B_conf2.sys")) << s.dump();
    s.keys({"Escape"});
    ASSERT_TRUE(s.waitForText("Quit program")) << s.dump();

    EXPECT_EQ(drive.read("B_AUTO2.bat"), kBatch);
    EXPECT_EQ(drive.read("B_conf2.sys"), kDriver);
    s.keys({"Escape"});
    EXPECT_EQ(s.waitForExit(), 0) << s.dump();
}

TEST(EditorInTerminal, FailedSaveShowsTheMessageAndEndsWithStatus1) {
    TempDir drive;
    TmuxSession s(OnDrive(drive));
    ASSERT_NO_FATAL_FAILURE(AddConfiguration(s, drive));
    ASSERT_NO_FATAL_FAILURE(OpenEdit(s));
    fs::permissions(drive.path() / "B_AUTO2.bat", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    s.type("changed");
    s.keys({"F1"});
    EXPECT_EQ(s.waitForExit(), 1) << s.dump();
    EXPECT_TRUE(s.waitForText("Access denied")) << s.dump();
    EXPECT_EQ(drive.read("B_AUTO2.bat"), kBatch);
}

}  // namespace

TEST(EditorInTerminal, APasteIsInsertedWhole) {
    TempDir drive;
    TmuxSession s(OnDrive(drive));
    AddConfiguration(s, drive);
    OpenEdit(s);
    ASSERT_TRUE(s.waitForRow(2, "PATH C:\\DOS")) << s.dump();
    std::string text, lines;
    for (int line = 0; line < 100; ++line) {
        const std::string l = std::string(98, static_cast<char>('A' + line % 26)) + "x";
        text += l + "\n";
        lines += l + "\r\n";
    }
    s.paste(text);   // 10,000 characters, in overwrite mode
    ASSERT_TRUE(s.waitForRow(25, "Row 101 Col 1", 10)) << s.dump();
    s.keys({"F1"});
    ASSERT_TRUE(s.waitForText("FILE=B_conf2.sys")) << s.dump();
    s.keys({"F1"});
    ASSERT_TRUE(s.waitForText("Quit program")) << s.dump();
    EXPECT_EQ(drive.read("B_AUTO2.bat"), "@ECHO OFF\r\n" + lines + "PATH C:\\DOS\r\nSET TEMP=C:\\TMP\r\n\r\n\x1A");
    EXPECT_EQ(s.bells(), 0);
}
