// The blocks of a menu CONFIG.SYS, its choices and the lines DOS carries out
// for each, as tables of menu files.
#include <gtest/gtest.h>

#include "dos/dos_menu.h"

namespace {

struct Choice {
    std::string block, text;
    std::vector<std::string> lines;
};

// Every choice of the file with the lines carried out for it.
std::vector<Choice> Carried(const std::vector<std::string>& file) {
    const BlockFile blocks = SplitBlocks(NumberLines(file));
    std::vector<MenuChoice> choices;
    MenuFault fault;
    EXPECT_TRUE(MenuChoices(blocks, choices, fault)) << fault.message;
    std::vector<Choice> out;
    for (const MenuChoice& c : choices) {
        NumberedLines lines;
        EXPECT_TRUE(ChoiceLines(blocks, c.block, lines, fault)) << fault.message;
        out.push_back({c.block, c.text, LineTexts(lines)});
    }
    return out;
}

}  // namespace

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
        {"submenus depth first at their SUBMENU line; menu directives left out",
         {"[MENU]", "MENUITEM=A", "SUBMENU=MORE, More...", "MENUITEM=D", "MENUDEFAULT=A,5", "MENUCOLOR=7,1",
          "NUMLOCK=OFF", "[MORE]", "MENUITEM=B", "MENUITEM=C", "[A]", "SET X=A", "NUMLOCK=ON", "[B]", "SET X=B", "[C]",
          "SET X=C", "[D]", "SET X=D"},
         {{"A", "A", {"SET X=A"}}, {"B", "B", {"SET X=B"}}, {"C", "C", {"SET X=C"}}, {"D", "D", {"SET X=D"}}}},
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
        ASSERT_EQ(got.size(), c.choices.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].block, c.choices[i].block);
            EXPECT_EQ(got[i].text, c.choices[i].text);
            EXPECT_EQ(got[i].lines, c.choices[i].lines) << "choice " << i + 1;
        }
    }
}

TEST(DosMenu, RefusesWhatDosCannotCarryOutNamingTheLine) {
    struct Case {
        const char* what;
        std::vector<std::string> file;
        int line;
        const char* message;
    } cases[] = {
        {"no menu", {"FILES=30", "[COMMON]"}, 0, "no [MENU] block"},
        {"a menu without items", {"[MENU]", "MENUCOLOR=7", "[A]"}, 0, "no MENUITEM"},
        {"MENUITEM naming a missing block", {"[MENU]", "MENUITEM=A", "MENUITEM=NOPE,Gone", "[A]"}, 3, "[NOPE]"},
        {"SUBMENU naming a missing block", {"[MENU]", "SUBMENU=MORE"}, 2, "[MORE]"},
        {"a submenu inside itself", {"[MENU]", "SUBMENU=M2", "[M2]", "MENUITEM=A", "SUBMENU=MENU", "[A]"}, 5, "inside itself"},
        {"an INCLUDE cycle", {"[MENU]", "MENUITEM=A", "[A]", "INCLUDE=B", "[B]", "FILES=1", "INCLUDE=A"}, 7, "cycle"},
        {"a block including itself", {"[MENU]", "MENUITEM=A", "[A]", "include=a"}, 4, "cycle"},
        {"an INCLUDE of a missing block", {"[MENU]", "MENUITEM=A", "[A]", "INCLUDE=ZZ"}, 4, "[ZZ]"},
        {"an INCLUDE cycle in a common block", {"[MENU]", "MENUITEM=A", "[A]", "[COMMON]", "INCLUDE=C", "[C]", "INCLUDE=COMMON"}, 7, "cycle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const BlockFile blocks = SplitBlocks(NumberLines(c.file));
        std::vector<MenuChoice> choices;
        MenuFault fault;
        bool ok = MenuChoices(blocks, choices, fault);
        for (size_t i = 0; ok && i < choices.size(); ++i) {
            NumberedLines lines;
            ok = ChoiceLines(blocks, choices[i].block, lines, fault);
        }
        ASSERT_FALSE(ok);
        EXPECT_EQ(fault.line, c.line);
        EXPECT_NE(fault.message.find(c.message), std::string::npos) << fault.message;
    }
}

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

