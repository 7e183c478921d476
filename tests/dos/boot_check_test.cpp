// The boot check of a menu CONFIG.SYS: each choice is checked as DOS
// carries it out, and each finding is given once.
#include <gtest/gtest.h>

#include <set>

#include "dos/boot_check.h"

namespace {

std::vector<std::string> Lines(const std::vector<Finding>& found) {
    std::vector<std::string> out;
    for (const Finding& f : found) out.push_back(std::to_string(f.line) + ": " + f.message);
    return out;
}

}  // namespace

TEST(BootCheck, AMenuIsCheckedChoiceByChoice) {
    const std::set<std::string> files = {"C:\\DOS\\HIMEM.SYS", "C:\\DOS\\EMM386.EXE"};
    const DriveProbe probe{[&](const std::string& p) { return files.count(p) > 0; }, [](const std::string&) { return true; }};
    const std::vector<std::string> config = {
        "[MENU]",        "MENUITEM=A",  "MENUITEM=B",  "MENUITEM=C",  "[COMMON]", "DOS=HIGH,UMB", "FILES=30",
        "[A]",           "DEVICE=C:\\DOS\\HIMEM.SYS", "DEVICE=C:\\DOS\\EMM386.EXE NOEMS",
        "[B]",           "DEVICE=C:\\DOS\\HIMEM.SYS", "FILES=40",
        "[C]",           "DEVICE=C:\\DOS\\GONE.SYS"};
    // A is whole; B lacks an upper-memory provider and sets FILES= again; C
    // lacks HIMEM.SYS, the provider, and a driver.
    EXPECT_EQ(Lines(CheckDriverFile("CONFIG.SYS", config, probe)),
              (std::vector<std::string>{
                  "6: DOS=HIGH, but no HIMEM.SYS is loaded",
                  "6: DOS=UMB, but nothing provides upper memory (such as EMM386.EXE with RAM or NOEMS)",
                  "13: FILES= again (first on line 7); DOS takes the last one",
                  "15: C:\\DOS\\GONE.SYS: no such driver on the drive"}));
    // A menu DOS cannot carry out is one finding at its line.
    EXPECT_EQ(Lines(CheckDriverFile("CONFIG.SYS", {"[MENU]", "MENUITEM=X"}, probe)),
              (std::vector<std::string>{"2: MENUITEM names block [X], which the file lacks"}));
}
