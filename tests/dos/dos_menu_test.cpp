// The blocks of a menu CONFIG.SYS, its choices and the lines DOS carries out
// for each, as tables of menu files.
#include <gtest/gtest.h>

#include <random>

#include "dos/dos_menu.h"
#include "tests/dos/dos_model.h"

namespace {

// Passed to ChoiceLines as the most lines one choice may carry. The small tables stay far below
// it, and the test of oversized files expects its value, 1000, in the fault message, so the two
// must change together.
constexpr size_t kManyLines = 1000;

// Plain values, so that an expected result can be written as a braced list in a table. The block
// name is kept as the MENUITEM line spells it, not in capitals: the second table entry expects
// "full" and "Base" for the headers [FULL] and [BASE].
struct Choice {
    std::string block, text;
    std::vector<std::string> lines;
};

// Every choice of the file with the lines carried out for it.
std::vector<Choice> Carried(const std::vector<std::string>& file) {
    // Numbering comes before splitting, so each line keeps its place in the whole file. The line
    // numbers in faults and warnings are these, counted from 1, not places within a block.
    const BlockFile blocks = SplitBlocks(NumberLines(file));
    MenuRead read;
    MenuFault fault;
    // EXPECT rather than ASSERT, because a gtest ASSERT returns without a value and so only fits
    // functions returning void. The 50 is the limit on choices, which no file passed through here
    // comes near.
    EXPECT_TRUE(ReadMenu(blocks, 50, read, fault)) << fault.message;
    std::vector<Choice> out;
    for (const MenuChoice& c : read.choices) {
        // Declared inside the loop, so that what is collected for one choice cannot run into the
        // next one's expected lines.
        NumberedLines lines;
        std::vector<MenuNotice> warnings;
        EXPECT_TRUE(ChoiceLines(blocks, c.block, kManyLines, lines, warnings, fault)) << fault.message;
        out.push_back({c.block, c.text, LineTexts(lines)});
    }
    return out;
}

}  // namespace

// In the first entry WIN gets FILES=10 from above the first header, BUFFERS=20 from the first
// common block, its own DEVICE line, then LASTDRIVE=Z from the second common block: file order
// decides, not the kind of block. GAMES has no text after a comma, so its name serves as its text,
// and it finds its block under the header [games].
TEST(DosMenu, CarriesOutCommonsAndTheChosenBlockWhereTheyStand) {
    struct Case {
        const char* what;
        std::vector<std::string> file;
        std::vector<Choice> choices;
    } cases[] = {
        {"commons before and after, lines before the first header",
         {"FILES=10", "[menu]", "menuitem=WIN, Windows 3.1", "MENUITEM=GAMES", "[COMMON]", "BUFFERS=20", "[WIN]",
          "DEVICE=C:\\DOS\\HIMEM.SYS", "[games]", "DEVICE=C:\\DOS\\EMM386.EXE RAM", "[common]", "LASTDRIVE=Z"},
         {{"WIN", "Windows 3.1", {"FILES=10", "BUFFERS=20", "DEVICE=C:\\DOS\\HIMEM.SYS", "LASTDRIVE=Z"}},
          {"GAMES", "GAMES", {"FILES=10", "BUFFERS=20", "DEVICE=C:\\DOS\\EMM386.EXE RAM", "LASTDRIVE=Z"}}}},
        {"INCLUDE chains, expanded where they stand; letter case of names ignored",
         {"[MENU]", "MENUITEM=full", "MENUITEM=Base,Base only", "[BASE]", "FILES=30", "[MOUSE]", "DEVICE=M.SYS",
          "include=base", "[FULL]", "BREAK=ON", "INCLUDE = Mouse", "STACKS=9,256"},
         {{"full", "full", {"BREAK=ON", "DEVICE=M.SYS", "FILES=30", "STACKS=9,256"}},
          {"Base", "Base only", {"FILES=30"}}}},
        {"submenus depth first at their SUBMENU line; menu-only directives left out, NUMLOCK kept",
         {"[MENU]", "MENUITEM=A", "SUBMENU=MORE, More...", "MENUITEM=D", "MENUDEFAULT=A,5", "MENUCOLOR=7,1",
          "NUMLOCK=OFF", "[MORE]", "MENUITEM=B", "MENUITEM=C", "[A]", "SET X=A", "NUMLOCK=ON", "[B]", "SET X=B", "[C]",
          "SET X=C", "[D]", "SET X=D"},
         {{"A", "A", {"SET X=A", "NUMLOCK=ON"}}, {"B", "B", {"SET X=B"}}, {"C", "C", {"SET X=C"}}, {"D", "D", {"SET X=D"}}}},
        {"blank, REM and ; lines kept where they stand; an empty chosen block",
         {"; start", "", "[MENU]", "MENUITEM=X", "MENUITEM=EMPTY", "[X]", "REM the X set-up", "", "FILES=5", "; end",
          "[EMPTY]", "  [ Common ]  ", "BUFFERS=9"},
         {{"X", "X", {"; start", "", "REM the X set-up", "", "FILES=5", "; end", "BUFFERS=9"}},
          {"EMPTY", "EMPTY", {"; start", "", "BUFFERS=9"}}}},
        {"several blocks of one name all apply",
         {"[MENU]", "MENUITEM=A", "[A]", "FILES=1", "[B]", "FILES=2", "[a]", "FILES=3"},
         {{"A", "A", {"FILES=1", "FILES=3"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Choice> got = Carried(c.file);
        // The sizes must agree before the loop, which uses one index for both lists. An ASSERT in
        // a test body ends the whole test, so the entries after a failing one are not tried.
        ASSERT_EQ(got.size(), c.choices.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].block, c.choices[i].block);
            EXPECT_EQ(got[i].text, c.choices[i].text);
            EXPECT_EQ(got[i].lines, c.choices[i].lines) << "choice " << i + 1;
        }
    }
}

// Each file here must be refused by ReadMenu or, failing that, by ChoiceLines for one of its
// choices. A missing menu shows up while the menu is read, while an INCLUDE cycle may only show up
// when a block is expanded, so the test accepts a refusal from either stage.
TEST(DosMenu, RefusesWhatDosCannotCarryOutNamingTheLine) {
    struct Case {
        const char* what;
        std::vector<std::string> file;
        int line;
        // Only a part of the message, looked up with find, so the wording around it may change
        // without breaking the table.
        const char* message;
    } cases[] = {
        {"no menu", {"FILES=30", "[COMMON]"}, 0, "no [MENU] block"},
        {"a menu without items", {"[MENU]", "MENUCOLOR=7", "[A]"}, 0, "no MENUITEM"},
        {"a menu whose items all name missing blocks", {"[MENU]", "MENUITEM=NOPE"}, 0, "no MENUITEM"},
        {"an INCLUDE cycle", {"[MENU]", "MENUITEM=A", "[A]", "INCLUDE=B", "[B]", "FILES=1", "INCLUDE=A"}, 7, "cycle"},
        {"a block including itself", {"[MENU]", "MENUITEM=A", "[A]", "include=a"}, 4, "cycle"},
        {"an INCLUDE cycle in a common block", {"[MENU]", "MENUITEM=A", "[A]", "[COMMON]", "INCLUDE=C", "[C]", "INCLUDE=COMMON"}, 7, "cycle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const BlockFile blocks = SplitBlocks(NumberLines(c.file));
        MenuRead read;
        MenuFault fault;
        // The result is carried into the loop below, which runs only while nothing has been
        // refused. The first refusal ends it, so the fault still holds the line and message of
        // that one when they are checked.
        bool ok = ReadMenu(blocks, 50, read, fault);
        for (size_t i = 0; ok && i < read.choices.size(); ++i) {
            NumberedLines lines;
            std::vector<MenuNotice> warnings;
            ok = ChoiceLines(blocks, read.choices[i].block, kManyLines, lines, warnings, fault);
        }
        ASSERT_FALSE(ok);
        EXPECT_EQ(fault.line, c.line);
        EXPECT_NE(fault.message.find(c.message), std::string::npos) << fault.message;
    }
}

// Unlike the refusals above, these files must be read to the end: the bad line is dropped and
// leaves a warning with its number. The entry with ten items shows that a warning need not drop
// anything, and the last one that a block reached twice without a circle gives its lines twice and
// no warning at all.
TEST(DosMenu, SkipsWhatDosSkipsNamingTheLine) {
    struct Case {
        const char* what;
        std::vector<std::string> file;
        std::vector<std::string> blocks;        // the choices left
        std::vector<std::string> lines;         // carried out for the first
        std::vector<std::string> warnings;      // "LINE: part of the message"
    } cases[] = {
        {"a MENUITEM naming a missing block", {"[MENU]", "MENUITEM=A", "MENUITEM=NOPE,Gone", "[A]"}, {"A"}, {},
         {"3: [NOPE]"}},
        {"a SUBMENU naming a missing block", {"[MENU]", "SUBMENU=MORE", "MENUITEM=A", "[A]"}, {"A"}, {}, {"2: [MORE]"}},
        {"an INCLUDE of a missing block", {"[MENU]", "MENUITEM=A", "[A]", "INCLUDE=ZZ", "FILES=1"}, {"A"}, {"FILES=1"},
         {"4: [ZZ]"}},
        {"a device name", {"[MENU]", "MENUITEM=CON", "MENUITEM=A", "[CON]", "[A]"}, {"A"}, {}, {"2: device CON"}},
        {"a submenu inside itself", {"[MENU]", "SUBMENU=M2", "[M2]", "MENUITEM=A", "SUBMENU=MENU", "[A]"}, {"A"}, {},
         {"5: again"}},
        {"ten items: DOS offers nine, all are kept",
         {"[MENU]", "MENUITEM=A", "MENUITEM=A", "MENUITEM=A", "MENUITEM=A", "MENUITEM=A", "MENUITEM=A", "MENUITEM=A",
          "MENUITEM=A", "MENUITEM=A", "MENUITEM=A", "[A]"},
         {"A", "A", "A", "A", "A", "A", "A", "A", "A", "A"}, {}, {"11: the first 9"}},
        {"INCLUDE of the chosen block above the menu: its lines twice, no cycle",
         {"INCLUDE=BASE", "[MENU]", "MENUITEM=BASE", "[BASE]", "FILES=9"}, {"BASE"}, {"FILES=9", "FILES=9"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const BlockFile blocks = SplitBlocks(NumberLines(c.file));
        MenuRead read;
        MenuFault fault;
        ASSERT_TRUE(ReadMenu(blocks, 50, read, fault)) << fault.message;
        std::vector<std::string> got;
        for (const MenuChoice& choice : read.choices) got.push_back(choice.block);
        EXPECT_EQ(got, c.blocks);
        NumberedLines lines;
        // Starts with the notices of ReadMenu and hands the same list on to ChoiceLines, so the
        // count checked below covers both stages and an unexpected warning from either one fails
        // the test.
        std::vector<MenuNotice> warnings = read.warnings;
        // Only the first choice is expanded, so each entry of the table must leave at least one
        // choice.
        ASSERT_TRUE(ChoiceLines(blocks, read.choices[0].block, kManyLines, lines, warnings, fault)) << fault.message;
        EXPECT_EQ(LineTexts(lines), c.lines);
        // The same lines are held against the model too, so a mistake in the table's own expected
        // lines cannot go unnoticed. For the last entry the model also gives FILES=9 twice: once
        // through the INCLUDE above the menu and once for the chosen block.
        EXPECT_EQ(LineTexts(lines), model::Dos6Carried(c.file, read.choices[0].block));
        ASSERT_EQ(warnings.size(), c.warnings.size());
        for (size_t i = 0; i < warnings.size(); ++i) {
            // Cut at the first colon: "4: [ZZ]" gives the line number "4" and, two characters
            // further on, the text "[ZZ]" to look for in the message.
            const std::string want = c.warnings[i];
            EXPECT_EQ(std::to_string(warnings[i].line), want.substr(0, want.find(':')));
            EXPECT_NE(warnings[i].message.find(want.substr(want.find(':') + 2)), std::string::npos) << warnings[i].message;
        }
    }
}

// Files built to be large when walked naively: each is answered at once,
// within its limit, with the limit named.
TEST(DosMenu, MenuBombsStopAtTheirLimits) {
    using Lines = std::vector<std::string>;
    // 30 levels of blocks, each including the next twice.
    Lines doubling = {"[MENU]", "MENUITEM=L0"};
    // Block L0 is carried once, L1 twice and L29 2^29 times, so a full expansion would hold 2^30 -
    // 1 FILES lines. The limit of 1000 has to stop the walk while it runs, as counting afterwards
    // would come too late.
    for (int i = 0; i < 30; ++i)
        doubling.insert(doubling.end(), {"[L" + std::to_string(i) + "]", "FILES=1", "INCLUDE=L" + std::to_string(i + 1),
                                         "INCLUDE=L" + std::to_string(i + 1)});
    // The last level needs a header of its own, or the INCLUDEs of L29 would name a missing block
    // and test the skipping of those instead.
    doubling.push_back("[L30]");
    // The same with empty blocks: nothing carried, but 2^30 INCLUDEs.
    Lines emptyDoubling = {"[MENU]", "MENUITEM=L0"};
    // Since no line is ever carried out, neither the line limit nor the byte limit can end this
    // walk. Only a separate count of the INCLUDEs followed does.
    for (int i = 0; i < 30; ++i)
        emptyDoubling.insert(emptyDoubling.end(), {"[L" + std::to_string(i) + "]", "INCLUDE=L" + std::to_string(i + 1),
                                                   "INCLUDE=L" + std::to_string(i + 1)});
    emptyDoubling.push_back("[L30]");
    // A long line doubled: few lines, many bytes.
    Lines wide = doubling;
    // Appended after the header [L30], so it belongs to that block. One copy has 200,004 bytes:
    // five make 1,000,020, and the sixth passes 1,048,576 while the line count is still far below
    // 1000. This shows that the bytes need a limit of their own.
    wide.push_back("REM " + std::string(200000, 'x'));   // in the last block, carried 2^30 times
    // 30,000 blocks in a chain.
    Lines chain = {"[MENU]", "MENUITEM=C0"};
    // Nothing is doubled here: each block is included once, but the nesting would go 30,000 deep.
    // The INCLUDE limit has to cut it at 10,000.
    for (int i = 0; i < 30000; ++i) chain.insert(chain.end(), {"[C" + std::to_string(i) + "]", "INCLUDE=C" + std::to_string(i + 1)});
    chain.push_back("[C30000]");
    struct Case {
        const char* what;
        // Points at the lists built above, which spares copying the chain of some 60,000 lines.
        // They have to stay alive and unchanged until the loop is done.
        const Lines* file;
        const char* fault;
    } cases[] = {
        {"INCLUDE doubling", &doubling, "more than 1000 lines"},
        {"INCLUDE doubling of empty blocks", &emptyDoubling, "more than 10000 INCLUDEs"},
        {"INCLUDE doubling of a long line", &wide, "more than 1048576 bytes"},
        {"30,000 chained INCLUDEs", &chain, "more than 10000 INCLUDEs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const BlockFile blocks = SplitBlocks(NumberLines(*c.file));
        MenuRead read;
        MenuFault fault;
        // The menu of each file is a single item, so reading it must succeed. INCLUDEs cost
        // nothing until a choice is expanded, and the limits are met only in ChoiceLines.
        ASSERT_TRUE(ReadMenu(blocks, 50, read, fault));
        NumberedLines lines;
        std::vector<MenuNotice> warnings;
        EXPECT_FALSE(ChoiceLines(blocks, read.choices[0].block, kManyLines, lines, warnings, fault));
        EXPECT_NE(fault.message.find(c.fault), std::string::npos) << fault.message;
        // The limit holds for the output as well as for the result: even a refused choice may not
        // leave more lines behind than were allowed.
        EXPECT_LE(lines.size(), kManyLines);
    }

    // Submenus each opening the next twice, 30 levels: each is walked once.
    Lines submenus = {"[MENU]", "SUBMENU=S0"};
    // Opened at every mention, these would make 2^30 visits to the last submenu. The repeated
    // SUBMENU lines name the same block from the same parent, so this is no cycle, and the walk
    // has to remember the menus it has already shown.
    for (int i = 0; i < 30; ++i)
        submenus.insert(submenus.end(), {"[S" + std::to_string(i) + "]", "MENUITEM=A", "SUBMENU=S" + std::to_string(i + 1),
                                         "SUBMENU=S" + std::to_string(i + 1)});
    submenus.insert(submenus.end(), {"[S30]", "MENUITEM=A", "[A]"});
    MenuRead read;
    MenuFault fault;
    ASSERT_TRUE(ReadMenu(SplitBlocks(NumberLines(submenus)), 50, read, fault));
    // One MENUITEM=A from each of S0 to S29 and one from S30 make 31. That all of them name the
    // same block does not merge them.
    EXPECT_EQ(read.choices.size(), 31u);

    // 10,000 items: the walk stops one past the choices asked for.
    Lines items = {"[MENU]"};
    for (int i = 0; i < 10000; ++i) items.push_back("MENUITEM=A,Item " + std::to_string(i));
    items.push_back("[A]");
    ASSERT_TRUE(ReadMenu(SplitBlocks(NumberLines(items)), 50, read, fault));
    EXPECT_TRUE(read.overLimit);
    // 50 were asked for, and the 51st only proves that there are more. Together with overLimit it
    // lets a caller tell a menu of exactly 50 choices from a longer one.
    EXPECT_EQ(read.choices.size(), 51u);
}

// Random menus against the model of what DOS carries out.
TEST(DosMenu, EveryChoiceCarriesOutWhatTheModelSays) {
    // A fixed seed makes a failing round repeatable. The numbers are taken with % and not through
    // a standard distribution, whose results may differ between libraries, so the same files are
    // built everywhere.
    std::mt19937 rng(6);
    // The mixed letter case makes headers, items and INCLUDEs match only when case is ignored.
    // With six names in up to 25 lines, repeated blocks and several common blocks turn up often.
    const std::vector<std::string> names = {"A", "b", "COMMON", "Menu", "c", "D"};
    // E is never a header in these files, so an item naming it always names a missing block and
    // must not be offered.
    const std::vector<std::string> items = {"A", "b", "c", "D", "E"};
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<std::string> file;
        const int count = static_cast<int>(rng() % 25);
        // Numbers the SET lines, so that no two in a file are alike and a line carried twice, lost
        // or out of order shows in the comparison.
        int order = 0;
        bool numlock = false;   // one at most: the menu's last one is its setting
        for (int i = 0; i < count; ++i) {
            const std::string& name = names[rng() % names.size()];
            // The values 4 to 6 fall to the default, so about three lines in seven are plain SET
            // lines that give the blocks some content.
            switch (rng() % 7) {
            case 0: file.push_back("[" + name + "]"); break;
            case 1: file.push_back("MENUITEM=" + items[rng() % items.size()] + ",Text"); break;
            case 2: if (name != "Menu") file.push_back("INCLUDE=" + name + ""); break;
            // This line may land in any block. Under [Menu] it is the menu's setting, elsewhere an
            // ordinary line to carry out, and both have to agree with the model.
            case 3: file.push_back(numlock ? "REM" : "NUMLOCK=OFF"); numlock = true; break;
            default: file.push_back("SET X=" + std::to_string(order++));
            }
        }
        const BlockFile blocks = SplitBlocks(NumberLines(file));
        MenuRead read;
        MenuFault fault;
        // Many rounds build no usable menu, for instance when no line is drawn at all. They are
        // passed over, since refusals have their own table above.
        if (!ReadMenu(blocks, 50, read, fault)) continue;
        std::vector<std::string> offered;
        // The reader keeps the spelling of the item while the model answers in capitals, so one
        // side has to be raised before they can be compared.
        for (const MenuChoice& c : read.choices) offered.push_back(UpperAscii(c.block));
        EXPECT_EQ(offered, model::Dos6Choices(file));
        for (const MenuChoice& c : read.choices) {
            NumberedLines lines;
            std::vector<MenuNotice> warnings;
            // The model has no notion of refusal: it merely stops following INCLUDEs at a fixed
            // depth, so its answer for a cycle means nothing to compare with.
            if (!ChoiceLines(blocks, c.block, kManyLines, lines, warnings, fault)) continue;   // a cycle
            std::vector<std::string> expected = model::Dos6Carried(file, c.block);
            // The menu's own NUMLOCK is the menu's setting, not a line of the choice.
            std::vector<std::string> got = LineTexts(lines);
            // The model lists the menu's NUMLOCK as the first line, while ChoiceLines leaves it
            // out and ReadMenu keeps the line in its settings. Putting it back in front makes the
            // two lists comparable.
            if (!read.settings.numlock.empty()) got.insert(got.begin(), read.settings.numlock);
            EXPECT_EQ(got, expected) << c.block;
        }
    }
}

// Shows what goes into each of the three parts. For DEVICEHIGH the switches between name and '='
// are kept apart in beforeEqual, but for SET the '=' belongs to the value, which stays
// PATH=C:\DOS. A '?' after the name leaves no trace, and BREAK ON needs no '='. Remarks, headers
// and FILES:30 are no directives and leave all three parts empty.
TEST(DosMenu, DirectivesSplitAsDosReadsThem) {
    struct Case {
        const char* line;
        const char* key;
        const char* before;
        const char* value;
    } cases[] = {
        {"DEVICEHIGH /L:1,12048 =C:\\DOS\\ANSI.SYS", "DEVICEHIGH", "/L:1,12048", "C:\\DOS\\ANSI.SYS"},
        {"  device = c:\\x.sys /a", "DEVICE", "", "c:\\x.sys /a"},
        {"DEVICE?=C:\\ASK.SYS", "DEVICE", "", "C:\\ASK.SYS"},
        {"SET PATH=C:\\DOS", "SET", "", "PATH=C:\\DOS"},
        {"BREAK ON", "BREAK", "", "ON"},
        {"; FILES=1", "", "", ""},
        {"[MENU]", "", "", ""},
        {"FILES:30", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const Directive d = ParseDirective(c.line);
        EXPECT_EQ(d.key, c.key);
        EXPECT_EQ(d.beforeEqual, c.before);
        EXPECT_EQ(d.value, c.value);
    }
}

