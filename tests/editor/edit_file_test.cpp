// Editing one file on the whole screen: the window, the status text, saving
// with F1, leaving without saving, and a failed save.
#include <filesystem>

#include <gtest/gtest.h>

#include "editor/edit_file.h"
#include "services/console.h"
#include "services/library_state.h"
#include "tests/editor/editor_fixture.h"
#include "tests/support/dos_lines.h"

namespace {

// Runs EditFile against a simulated screen and checks the saved file, the ui fields and the frame
// it leaves. The fixture starts ui with window settings that differ from those EditFile must set,
// and fills element 0, which stands before the editable lines and is written first on a save. Keys
// and clicks are queued before edit(), because that call does not come back until the editor has
// ended. A failed save ends in a ProgramEnd exception instead of a return.
struct FileEditor : EditorFixture {
    explicit FileEditor(DisplayInfo info = {}) : EditorFixture(info) {
        ui.winTop = 3, ui.winLeft = 5, ui.winBottom = 10, ui.winRight = 40;   // EditFile sets its own window
        ui.frameStyle = 1;
        ui.widgetMode = 1;
        ui.clickOutsideEnds = 0;
        lines[0] = "@ECHO OFF";
    }
    void edit(const std::string& name = "B_AUTO7.bat") { EditFile(ui, lines, name); }
    std::string file(const std::string& name = "B_AUTO7.bat") const { return tmp.read(name); }
};

TEST(EditFile, F1WritesElement0TheLinesInUseAndOneEmptyLine) {
    FileEditor f;
    f.numberedLines(12);
    f.host.ext(scan::F1);
    f.edit();
    std::vector<std::string> expect = {"@ECHO OFF"};
    for (int k = 1; k <= 12; ++k) expect.push_back("line " + std::to_string(k));
    // 12 lines in use give 1 + 12 + 1 = 14 lines in the file, followed by the end mark 0x1A.
    expect.push_back("");
    EXPECT_EQ(f.file(), DosLines(expect) + "\x1A");
    EXPECT_EQ(f.ui.hitLast, 12);
}

TEST(EditFile, F1WithAll150LinesWrites151) {
    FileEditor f;
    f.numberedLines(150);
    f.host.ext(scan::F1);
    f.edit();
    std::vector<std::string> expect = {"@ECHO OFF"};
    for (int k = 1; k <= 150; ++k) expect.push_back("line " + std::to_string(k));
    // No empty line is added here: element 0 and the 150 lines make 151.
    EXPECT_EQ(f.file(), DosLines(expect) + "\x1A");
}

TEST(EditFile, EditedTextIsSaved) {
    FileEditor f;
    f.setLines({"PATH C:\\DOS", "", "PROMPT $P$G"});
    f.script(Ext(scan::Ins) + Ext(scan::End) + Text(";C:\\UTIL") + Ext(scan::Down) + Ctrl('Y'));
    f.host.ext(scan::F1);
    f.edit();
    EXPECT_EQ(f.file(), DosLines({"@ECHO OFF", "PATH C:\\DOS;C:\\UTIL", "PROMPT $P$G", ""}) + "\x1A");
    EXPECT_EQ(f.lines[0], "@ECHO OFF");
}

TEST(EditFile, LeavingWithoutF1WritesNothing) {
    auto leave = [](FileEditor& f, int how) {
        // The seven characters overwrite "abc" completely; in insert mode the line would become
        // "changedabc".
        f.script(Text("changed"));
        if (how == 0) f.host.key(KeyForChar(27));
        if (how == 1) f.click(12, 30, 2);
        // Row 1 and column 1 are frame cells of the full-screen window; this click lies inside it
        // and differs by its third argument.
        if (how == 2) f.click(1, 30);
        if (how == 3) f.click(12, 1);
    };
    for (int how = 0; how < 4; ++how) {
        FileEditor f;
        f.tmp.write("B_AUTO7.bat", "old\r\n\x1A");
        f.setLines({"abc"});
        leave(f, how);
        f.edit();
        EXPECT_EQ(f.file(), "old\r\n\x1A") << how;
        EXPECT_EQ(f.lines[1], "changed") << how;   // the array holds the edit
        EXPECT_EQ(f.ui.keyScan, 1) << how;
        EXPECT_EQ(f.ui.keyChar, 27) << how;
    }
}

TEST(EditFile, SetsUpTheWindowAndRestoresTheScreen) {
    FileEditor f;
    ConsolePrintAt(5, 10, "help screen");
    // Taken after the help text is printed, so the comparison proves that this text comes back
    // too.
    const std::vector<uint8_t> before = f.host.video;
    f.setLines({"abc"});
    f.script(Text("x"));
    f.host.key(KeyForChar(27));
    f.edit();
    EXPECT_EQ(f.host.video, before);
    EXPECT_EQ(f.host.cursorStartLine & 0x20, 0x20);   // the text cursor is hidden
    EXPECT_EQ(f.ui.winTop, 1);
    EXPECT_EQ(f.ui.winLeft, 1);
    EXPECT_EQ(f.ui.winBottom, 25);
    EXPECT_EQ(f.ui.winRight, 80);
    EXPECT_EQ(f.ui.frameStyle, 4);
    EXPECT_EQ(f.ui.widgetMode, 0);
    EXPECT_EQ(f.ui.clickOutsideEnds, -1);
    EXPECT_EQ(f.ui.errorSound, 11);
}

TEST(EditFile, StatusTextInTheTopFrameLine) {
    // In a graphics mode nothing is saved, so the editor's frame stays.
    const std::string status = "[ESC] - Exit without saving  [F1] Save and Exit   FILE=";
    FileEditor f(DisplayInfo{0x12, 25, 80});
    f.host.key(KeyForChar(27));
    f.edit();
    // 3 frame characters, 55 of status text, 11 of file name and 1 closing character fill the 70
    // columns.
    EXPECT_EQ(f.host.text(1, 1, 70), "\xD6\xC4\xB4" + status + "B_AUTO7.bat\xC3");

    FileEditor g(DisplayInfo{0x12, 25, 80});
    g.host.key(KeyForChar(27));
    const std::string longName(40, 'N');
    g.edit(longName);
    // 55 + 40 = 95 characters are cut to the 75 that fit in columns 4 to 78, which keeps the last
    // two columns for the frame.
    EXPECT_EQ(g.host.text(1, 4, 75), (status + longName).substr(0, 75));
    EXPECT_EQ(g.host.text(1, 79, 2), "\xC3\xB7");
}

TEST(EditFile, FailedSaveEndsTheProgramWithTheMessageAndKeepsTheFile) {
    FileEditor f;
    f.tmp.write("B_AUTO7.bat", "old\r\n\x1A");
    // Leaves only read permission, so the save cannot write to the file that is already there.
    std::filesystem::permissions(f.tmp.path() / "B_AUTO7.bat", std::filesystem::perms::owner_read |
                                                                   std::filesystem::perms::group_read);
    f.setLines({"new"});
    f.host.ext(scan::F1);
    try {
        f.edit();
        FAIL() << "the program did not end";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.status, kExitSaveFailed);
        EXPECT_EQ(end.message, "Access denied");
    }
    // The old content must survive, so a save may not empty the file before it knows it can write.
    EXPECT_EQ(f.file(), "old\r\n\x1A");
}

TEST(EditFile, FailedSaveWithoutAPositiveCode) {
    FileEditor f;
    f.host.ext(scan::F1);
    try {
        f.edit("");
        FAIL() << "the program did not end";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.status, kExitSaveFailed);
        EXPECT_EQ(end.message, "Error -2 writing array...");
    }
}

TEST(EditFile, EditorThatCannotStartWritesNothing) {
    FileEditor f;
    f.setLines({"abc"});
    // Makes the editor fail at its start, so the queued F1 must not lead to a save.
    Library().memoryLimit = 0;
    f.host.ext(scan::F1);
    f.edit();
    // 256 lies outside the one-byte characters, so it cannot be mistaken for a typed key.
    EXPECT_EQ(f.ui.keyChar, 256);
    EXPECT_FALSE(f.tmp.exists("B_AUTO7.bat"));
}

}  // namespace
