// Text typed faster than the program reads it (tmux sends it in one write,
// as a program that types or a paste without bracketed-paste marks would):
// every character reaches the program, the title field keeps what fits.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/menu_steps.h"
#include "tests/e2e/tmux_session.h"
#include "tests/support/temp_dir.h"

using e2e::TmuxSession;

namespace {

std::string Text(size_t n, size_t from = 0) {
    static const std::string kChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789=.,-";
    std::string s;
    for (size_t i = from; i < from + n; ++i) s += kChars[i % kChars.size()];
    return s;
}

TEST(TypedAhead, TwoHundredCharactersInOneWrite) {
    TempDir drive;
    drive.write("AUTOEXEC.BAT", "PROMPT $P$G\r\n");
    drive.write("CONFIG.SYS", "FILES=30\r\n");
    TmuxSession::Options o;
    o.drive = drive.path();
    TmuxSession s(o);
    ASSERT_TRUE(s.waitForRow(25, "Quit program")) << s.dump();
    s.keys({"a", "Enter"});
    ASSERT_TRUE(s.waitForText("[ ADD CONFIGURATION ]")) << s.dump();

    // The title field holds 40: the first 40 go in, each one more is refused
    // with the refusal tone and changes nothing.
    const std::string title = Text(40);
    s.type(Text(200));
    ASSERT_TRUE(s.waitForText(title)) << s.dump();
    ASSERT_TRUE(s.waitUntil([&] { return s.bells() > 0; })) << "no refusal";
    EXPECT_EQ(s.dump().find(Text(41)), std::string::npos) << s.dump();
    s.keys({"Enter"});
    ASSERT_TRUE(s.waitForText("REM  Autoexec.bat :  2 - " + title)) << s.dump();

    // The editor takes all 200, at the end of the last line.
    const std::string line = Text(200, 7);
    s.keys({"C-End", "End"});
    ASSERT_TRUE(s.waitForRow(25, "Row 3 Col 12")) << s.dump();
    s.type(line);
    ASSERT_TRUE(s.waitForRow(25, "Row 3 Col 212")) << s.dump();
    ASSERT_NO_FATAL_FAILURE(e2e::SaveBothByKeys(s, 2, "ADD CONFIGURATION"));
    s.keys({"Escape"});
    EXPECT_EQ(s.waitForExit(), 0) << s.dump();
    EXPECT_NE(drive.read("B_AUTO2.bat").find("PROMPT $P$G" + line + "\r\n"), std::string::npos) << drive.read("B_AUTO2.bat");
    EXPECT_NE(drive.read("B_CONFIG.DAT").find(title), std::string::npos);
}

}  // namespace
