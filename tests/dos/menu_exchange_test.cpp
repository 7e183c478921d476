// Export of configurations as one menu pair and import of menu pairs: the
// round trip on random sets, label renaming, and foreign menus.
#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <set>

#include "dos/batch_lines.h"
#include "dos/menu_exchange.h"
#include "tests/dos/dos_model.h"

namespace {

// Checks the exchange from both sides: what an export writes is compared line by line, imported
// again, or run in the model of COMMAND.COM, and hand-written menus are imported and partly
// exported again. The helpers build the inputs and take the caller's random generator, so the
// fixed seeds in the tests decide the sets that are tried. Export and Import record a failure and
// still return what was filled in. Refusals are therefore tested by calling ExportMenu directly,
// where the fault can be looked at.
MenuPair Export(const std::vector<MenuConfig>& configs, int defaultNumber = 0, int timeout = -1) {
    MenuPair pair;
    ExportFault fault;
    std::vector<std::string> clashes;
    // EXPECT and not ASSERT, because the fatal macros of GoogleTest work only in functions that
    // return void.
    EXPECT_TRUE(ExportMenu(configs, defaultNumber, timeout, pair, fault, clashes)) << fault.message;
    return pair;
}

std::vector<MenuConfig> Import(const MenuPair& pair) {
    std::vector<MenuConfig> configs;
    std::vector<MenuNotice> warnings;
    ImportFault fault;
    EXPECT_TRUE(ImportMenu(pair, 50, configs, warnings, fault)) << fault.line << ": " << fault.message;
    return configs;
}

// A random batch file: commands, labels and GOTOs that often share names
// with the other configurations' (and with the export's own labels), a
// GOTO %CONFIG% after its own SET CONFIG= as imports make them, and jumps on
// another variable where asked for.
std::vector<std::string> RandomBatch(std::mt19937& rng, bool variableJumps) {
    // Chosen to collide: END and end differ only in case, LONGLABEL1 and LONGLABEL2 share their
    // first eight characters, CONFIG2 and MENUEND are names the export uses itself, and BD3_1 has
    // the form of its renamed labels.
    static const char* const kLabels[] = {"END", "end", "Loop", "CONFIG2", "MENUEND", "LONGLABEL1", "LONGLABEL2",
                                          "x", "BD3_1", "skip"};
    static const char* const kLines[] = {"@ECHO OFF", "PROMPT $P$G", "PATH C:\\DOS;C:\\UTIL", "", "REM goto END",
                                         "ECHO goto Loop", "LH /L:1 C:\\DOS\\MOUSE.COM", "SET X=\xC9\xCD",
                                         "IF \"%1\"==\"\" GOTO %1", "  "};
    // The bounds of pick must fit both tables, which hold ten entries each. Of the six kinds, 4
    // and 5 fall to the default case, so about a third of the lines are plain commands.
    std::uniform_int_distribution<int> count(0, 20), pick(0, 9), kind(0, 5);
    std::vector<std::string> lines;
    // The SET has to stand before the jump: an export refuses GOTO %CONFIG% in a batch file that
    // has not set CONFIG. The label drawn here need not occur in the lines that follow.
    if (rng() % 4 == 0) lines = {"@SET CONFIG=" + std::string(kLabels[pick(rng)]), "GOTO %CONFIG%"};
    for (int n = count(rng); n > 0; --n) {
        const std::string label = kLabels[pick(rng)];
        switch (kind(rng)) {
        case 0: lines.push_back(":" + label); break;
        case 1: lines.push_back("GOTO " + label); break;
        case 2: lines.push_back("IF ERRORLEVEL 1 goto :" + label); break;
        // An indented label with words after it: only the word behind the colon is the label, and
        // the rest has to survive a renaming.
        case 3: lines.push_back("  :" + label + " the loop"); break;
        default: {
            const std::string line = kLines[pick(rng)];
            // Only the IF line with GOTO %1 contains %1. It becomes ECHO %1 where variable jumps
            // are not wanted, because the labels such a jump may need cannot be renamed and two
            // configurations could then ask for the same one.
            lines.push_back(variableJumps || line.find("%1") == std::string::npos ? line : "ECHO %1");
        }
        }
    }
    return lines;
}

std::vector<std::string> RandomDriver(std::mt19937& rng) {
    // No block heading and no menu directive may stand in this table, since the export refuses
    // them. The empty line and the blanks after BUFFERS=20 check that lines come back unchanged.
    // The upper bound of pick follows the nine entries.
    static const char* const kLines[] = {"", "REM   Config.sys : 2 - Games", "FILES=30", "DEVICE=C:\\DOS\\HIMEM.SYS",
                                         "DOS=HIGH,UMB", "; a comment", "SHELL=C:\\COMMAND.COM C:\\ /P /E:512",
                                         "DEVICEHIGH /L:1 =C:\\DOS\\ANSI.SYS", "BUFFERS=20  "};
    std::uniform_int_distribution<int> count(0, 12), pick(0, 8);
    std::vector<std::string> lines;
    for (int n = count(rng); n > 0; --n) lines.push_back(kLines[pick(rng)]);
    return lines;
}

}  // namespace

TEST(MenuExchange, ImportOfAnExportGivesEveryConfigurationBack) {
    std::mt19937 rng(18);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Up to 22 configurations, so that many rounds go past the nine entries of one menu and
        // need submenus.
        std::uniform_int_distribution<int> count(1, 22);
        std::vector<MenuConfig> configs;
        // Numbers begin at 2 and rise by 1 to 3, which leaves gaps. configs.empty() is true only
        // for the first configuration, so only that one may hold GOTO %1 and no two can claim one
        // label for it.
        for (int n = count(rng), number = 2; n > 0; --n, number += 1 + static_cast<int>(rng() % 3))
            configs.push_back({number, "Set-up " + std::to_string(number) + ", with commas", RandomBatch(rng, configs.empty()),
                               RandomDriver(rng)});
        // The last configuration is the default, which in large sets lies in a submenu; the time
        // is 0 or 30.
        const MenuPair pair = Export(configs, configs.back().number, static_cast<int>(rng() % 2) * 30);
        const std::vector<MenuConfig> back = Import(pair);
        // Fatal, because the loop below uses one index for both lists. It also means that the menu
        // order has to be the order of the configurations; their numbers are not compared.
        ASSERT_EQ(back.size(), configs.size());
        for (size_t i = 0; i < back.size(); ++i) {
            EXPECT_EQ(back[i].title, configs[i].title);
            EXPECT_EQ(back[i].driver, configs[i].driver) << configs[i].number;
            EXPECT_EQ(back[i].batch, configs[i].batch) << configs[i].number;
        }
    }
}

namespace {

// The block names of an export's menu, in menu order.
std::vector<std::string> Blocks(const MenuPair& pair) {
    MenuRead read;
    MenuFault fault;
    EXPECT_TRUE(ReadMenu(SplitBlocks(NumberLines(pair.config)), 50, read, fault)) << fault.message;
    std::vector<std::string> out;
    for (const MenuChoice& c : read.choices) out.push_back(c.block);
    return out;
}

// What a batch file runs, remarks aside (the export's notes are remarks);
// the first 100 lines of a loop.
std::vector<std::string> Runs(const std::vector<std::string>& batch, const std::string& config) {
    std::vector<std::string> out;
    // The comparison ignores case, so rem and REM are both left out. An @ in front needs no care
    // here, as the model gives the lines without it.
    for (const std::string& line : model::BatchRun(batch, config))
        if (UpperAscii(line.substr(0, 3)) != "REM" && out.size() < 100) out.push_back(line);
    return out;
}

}  // namespace

TEST(MenuExchange, NoTwoSectionsShareALabelInItsFirstEightCharacters) {
    // B's goto longlabelX reaches :LONGLABEL1, since both begin with LONGLABE, and keeps its
    // spelling as the first user. B's :end meets A's :END and becomes BD3_1. C's :LongLabel2 meets
    // LONGLABE and becomes BD4_1.
    const std::vector<MenuConfig> configs = {
        {2, "A", {"@ECHO OFF", "GOTO END", "ECHO skipped", ":END", "ECHO a"}, {"FILES=10"}},
        {3, "B", {"goto longlabelX", ":LONGLABEL1", ":end", "IF ERRORLEVEL 1 GOTO End"}, {}},
        {4, "C", {":LongLabel2", "GOTO MENUEND", ":config2"}, {}},
    };
    // Without a default number no MENUDEFAULT is written, and an unset CONFIG leads to the first
    // section, here configuration 2.
    const MenuPair pair = Export(configs);
    // The export's names step aside for the sections' CONFIG2 and MENUEND;
    // the sections' own clashes are renamed after the first.
    const std::vector<std::string> expected = {
        kMenuBatchMark,
        "@REM CONFIG unset (CONFIG.SYS not read as a menu): configuration 2's section",
        "@IF \"%CONFIG%\"==\"\" GOTO BD1C2", "@GOTO %CONFIG%",
        ":BD1C2", "@ECHO OFF", "GOTO END", "ECHO skipped", ":END", "ECHO a", "@GOTO BDEND1",
        ":BD1C3", "@REM BOOT-DECK labels BD3_1=end,End",
        "goto longlabelX", ":LONGLABEL1", ":BD3_1", "IF ERRORLEVEL 1 GOTO BD3_1", "@GOTO BDEND1",
        ":BD1C4", "@REM BOOT-DECK labels BD4_1=LongLabel2",
        ":BD4_1", "GOTO MENUEND", ":config2", "@GOTO BDEND1",
        ":BDEND1"};
    // The whole file is compared, remarks included. The labels remark lists each old spelling in
    // order of use (end for the label, End for the jump), so that an import can put both back.
    EXPECT_EQ(pair.autoexec, expected);
    // B and C have no driver lines, yet their blocks must be there for the menu items to point to.
    const std::vector<std::string> config = {"[MENU]",  "MENUITEM=BD1C2,A", "MENUITEM=BD1C3,B", "MENUITEM=BD1C4,C",
                                             "[BD1C2]", "FILES=10",         "[BD1C3]",          "[BD1C4]"};
    EXPECT_EQ(pair.config, config);
}

// Each choice of an export runs what its configuration's batch file runs
// alone, by the model of COMMAND.COM; CONFIG unset runs the default's.
TEST(MenuExchange, EachChoiceRunsItsOwnBatchFile) {
    // The menu of the export fault: imported, then exported again.
    const MenuPair menu = {{"[MENU]", "MENUITEM=CONFIG1,One", "MENUITEM=CONFIG2,Two", "[CONFIG1]", "FILES=30",
                            "[CONFIG2]", "FILES=40"},
                           {"GOTO %CONFIG%", ":CONFIG1", "ECHO one", "GOTO END", ":CONFIG2", "ECHO two", ":END"}};
    std::vector<MenuConfig> imported = Import(menu);
    // Import numbers from 1. Moved up by one, the first configuration would get the block name
    // CONFIG2, which is also a label inside both imported batch files.
    for (MenuConfig& c : imported) c.number += 1;
    std::vector<std::vector<MenuConfig>> sets = {imported};
    std::mt19937 rng(28);
    for (int round = 0; round < 50; ++round) {
        std::vector<MenuConfig> configs;
        for (int n = 1 + static_cast<int>(rng() % 12), number = 2; n > 0; --n, number += 1 + static_cast<int>(rng() % 3))
            configs.push_back({number, "T", RandomBatch(rng, false), {}});
        sets.push_back(configs);
    }
    for (size_t set = 0; set < sets.size(); ++set) {
        SCOPED_TRACE("set " + std::to_string(set));
        const std::vector<MenuConfig>& configs = sets[set];
        // The middle one, for example index 2 of 5, so that in sets of two or more an unset CONFIG
        // must lead to the default and not simply to the first section.
        const int defaultNumber = configs[configs.size() / 2].number;
        const MenuPair pair = Export(configs, defaultNumber);
        const std::vector<std::string> blocks = Blocks(pair);
        ASSERT_EQ(blocks.size(), configs.size());
        for (size_t i = 0; i < configs.size(); ++i) {
            const auto a = Runs(pair.autoexec, blocks[i]), b = Runs(configs[i].batch, "");
            // Index of the first line that differs, needed only for the failure message.
            size_t k = 0;
            while (k < a.size() && k < b.size() && a[k] == b[k]) ++k;
            EXPECT_EQ(a, b) << configs[i].number << " differ at " << k << " of " << a.size() << "/" << b.size();
        }
        EXPECT_EQ(Runs(pair.autoexec, ""), Runs(configs[configs.size() / 2].batch, ""));
    }
    // Both sections come from the same file and hold the same labels. ECHO one in this list would
    // mean that a jump of the second section had landed in the first.
    EXPECT_EQ(Runs(Export(imported).autoexec, Blocks(Export(imported))[1]),
              (std::vector<std::string>{"SET CONFIG=CONFIG2", "ECHO two"}));
}

TEST(MenuExchange, ALabelTwoJumpsOnVariablesNeedIsRefused) {
    MenuPair pair;
    ExportFault fault;
    std::vector<std::string> notes;
    // X and x are one label to COMMAND.COM. GOTO %1 gets its target only at run time, so neither
    // label can be renamed and the later configuration is refused.
    EXPECT_FALSE(ExportMenu({{2, "A", {"GOTO %1", ":X"}, {}}, {3, "B", {"ECHO b", "GOTO %1", ":x"}, {}}}, 0, -1, pair,
                            fault, notes));
    EXPECT_EQ(fault.number, 3);
    EXPECT_TRUE(fault.inBatch);
    EXPECT_EQ(fault.line, 3);
    EXPECT_FALSE(ExportMenu({{2, "A", {"GOTO %CONFIG%", ":X"}, {}}}, 0, -1, pair, fault, notes));
    // Here the jump itself is at fault, as nothing before it gives CONFIG a value of its own.
    EXPECT_EQ(fault.line, 1);
    EXPECT_NE(fault.message.find("before setting CONFIG"), std::string::npos);
}

TEST(MenuExchange, MoreThanNineChoicesGoOnInSubmenusAndTheDefaultStaysWithItsItem) {
    std::vector<MenuConfig> configs;
    // Two menus hold at most 8 + 9 = 17 configurations, because one entry of the first is spent on
    // the submenu. The eighteenth forces a third menu.
    for (int n = 1; n <= 18; ++n) configs.push_back({n, "T" + std::to_string(n), {}, {}});
    const MenuPair pair = Export(configs, 12, 20);
    const BlockFile file = SplitBlocks(NumberLines(pair.config));
    MenuRead read;
    MenuFault fault;
    ASSERT_TRUE(ReadMenu(file, 50, read, fault));
    ASSERT_EQ(read.choices.size(), 18u);
    for (const ConfigBlock& b : file.blocks) {
        int items = 0;
        // A SUBMENU line takes up a place in the menu just as an item does, so both count towards
        // the nine.
        for (const NumberedLine& l : b.lines) items += ParseDirective(l.text).key == "MENUITEM" || ParseDirective(l.text).key == "SUBMENU";
        EXPECT_LE(items, 9) << b.name;
    }
    EXPECT_NE(std::find(pair.config.begin(), pair.config.end(), "MENUDEFAULT=CONFIG12,20"), pair.config.end());
}

TEST(MenuExchange, AForeignMenuGivesOneConfigurationPerChoiceBehindSetConfig) {
    const MenuPair menu = {
        {"[menu]", "menuitem=WIN, Windows 3.1 with the network drivers and more text", "menuitem=DOS", "[common]",
         "FILES=40", "[WIN]", "DEVICE=C:\\DOS\\HIMEM.SYS", "[DOS]", "BUFFERS=9"},
        {"@ECHO OFF", "GOTO %CONFIG%", ":WIN", "WIN", "GOTO END", ":DOS", ":END"}};
    const std::vector<MenuConfig> got = Import(menu);
    ASSERT_EQ(got.size(), 2u);
    // The blank after the comma is dropped first, then the text is cut to 40 characters, which
    // ends it at "and".
    EXPECT_EQ(got[0].title, "Windows 3.1 with the network drivers and");
    // The lines of [common] go into each choice, in file order, so they stand before those of
    // [WIN].
    EXPECT_EQ(got[0].driver, (std::vector<std::string>{"FILES=40", "DEVICE=C:\\DOS\\HIMEM.SYS"}));
    // Without the split argument the batch file is taken over whole; the SET in front makes its
    // GOTO %CONFIG% find the right label without a menu.
    EXPECT_EQ(got[0].batch, (std::vector<std::string>{"@SET CONFIG=WIN", "@ECHO OFF", "GOTO %CONFIG%", ":WIN", "WIN",
                                                      "GOTO END", ":DOS", ":END"}));
    // An item without a text takes its block name as title.
    EXPECT_EQ(got[1].title, "DOS");
    EXPECT_EQ(got[1].batch.front(), "@SET CONFIG=DOS");
}

TEST(MenuExchange, AnExportChangedByHandIsImportedAsAForeignMenu) {
    MenuPair pair = Export({{2, "A", {"ECHO a"}, {"FILES=1"}}});
    // Index 3 is the GOTO %CONFIG% line, after the mark, the remark and the IF. The added command
    // thus stands outside the section, where taking only the section's lines would lose it.
    pair.autoexec.insert(pair.autoexec.begin() + 3, "ECHO added");
    pair.autoexec.pop_back();   // no :MENUEND
    const std::vector<MenuConfig> got = Import(pair);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].batch.front(), "@SET CONFIG=CONFIG2");
    // All lines of the changed file plus the SET line in front.
    EXPECT_EQ(got[0].batch.size(), pair.autoexec.size() + 1);
}

TEST(MenuExchange, RefusesADriverFileLineThatWouldActInTheMenu) {
    // Within a block these lines would open another block, pull one in or act as menu directives.
    // Blanks around a heading and lower case must not hide them.
    for (const char* line : {"[COMMON]", " [X] ", "INCLUDE=OTHER", "MENUITEM=A", "menucolor=7,1", "MENUDEFAULT=A"}) {
        SCOPED_TRACE(line);
        MenuPair pair;
        ExportFault fault;
        std::vector<std::string> clashes;
        EXPECT_FALSE(ExportMenu({{2, "A", {}, {"FILES=1"}}, {5, "B", {}, {"FILES=2", line}}}, 0, -1, pair, fault, clashes));
        // The fault carries the configuration's number, 5, not its place in the list, which is 2.
        EXPECT_EQ(fault.number, 5);
        EXPECT_EQ(fault.line, 2);
    }
}

TEST(MenuExchange, TheMenusOwnSettingsSurviveAnImportAndAnExport) {
    const MenuPair menu = {{"[MENU]", "MENUITEM=WIN,Windows", "SUBMENU=GAMES,Games", "MENUDEFAULT=GAMES,15",
                            "MENUCOLOR=15,1", "NUMLOCK=OFF", "[GAMES]", "MENUITEM=DOOM", "MENUITEM=KEEN",
                            "MENUDEFAULT=KEEN", "[WIN]", "NUMLOCK=ON", "[DOOM]", "[KEEN]", "FILES=9"},
                           {"GOTO %CONFIG%"}};
    std::vector<MenuConfig> got = Import(menu);
    ASSERT_EQ(got.size(), 3u);
    // The menu's own lines come first, then those of the block. MENUCOLOR has no meaning outside a
    // menu, so it is kept as a remark from which the export can restore it.
    EXPECT_EQ(got[0].driver, (std::vector<std::string>{"NUMLOCK=OFF", "REM BOOT-DECK MENUCOLOR=15,1", "NUMLOCK=ON"}));
    EXPECT_EQ(got[1].driver, (std::vector<std::string>{"NUMLOCK=OFF", "REM BOOT-DECK MENUCOLOR=15,1"}));
    // The default leads from GAMES to KEEN, so only this choice gets the remark with the time. The
    // 15 comes from the main menu, as KEEN's own MENUDEFAULT names none.
    EXPECT_EQ(got[2].driver, (std::vector<std::string>{"NUMLOCK=OFF", "REM BOOT-DECK MENUCOLOR=15,1",
                                                       "REM BOOT-DECK MENUDEFAULT,15", "FILES=9"}));
    for (MenuConfig& c : got) c.number += 1;
    // No default or time is passed, so MENUDEFAULT=CONFIG4,15 can come only from the remark in the
    // third driver file.
    const MenuPair pair = Export(got);
    // Three choices fit one menu, so the submenu is gone. [CONFIG2] as the eighth line shows that
    // the menu block holds nothing more.
    EXPECT_EQ(std::vector<std::string>(pair.config.begin(), pair.config.begin() + 8),
              (std::vector<std::string>{"[MENU]", "MENUITEM=CONFIG2,Windows", "MENUITEM=CONFIG3,DOOM",
                                        "MENUITEM=CONFIG4,KEEN", "MENUDEFAULT=CONFIG4,15", "MENUCOLOR=15,1",
                                        "NUMLOCK=OFF", "[CONFIG2]"}));
    // And back again, the same files.
    const std::vector<MenuConfig> back = Import(pair);
    for (size_t i = 0; i < back.size(); ++i) EXPECT_EQ(back[i].driver, got[i].driver);
    // A default beyond the ninth: the way there has a default at every menu.
    std::vector<MenuConfig> many;
    for (int n = 1; n <= 20; ++n) many.push_back({n, "T", {}, {}});
    const MenuPair deep = Export(many, 19, 5);
    // Configuration 19 lies two submenus down. Each menu on the way must name the next as its
    // default, or the countdown would not arrive there.
    for (const char* line : {"MENUDEFAULT=MORE1,5", "MENUDEFAULT=MORE2,5", "MENUDEFAULT=CONFIG19,5"})
        EXPECT_NE(std::find(deep.config.begin(), deep.config.end(), line), deep.config.end()) << line;
}

TEST(MenuExchange, AConfigurationThatIsAMenuIsLeftOutAndATitleIsNeverEmpty) {
    MenuPair pair;
    ExportFault fault;
    std::vector<std::string> notes;
    // A driver file with a [MENU] block cannot become a block of another menu. It is skipped with
    // a note, and the export still succeeds.
    ASSERT_TRUE(ExportMenu({{1, "Root", {"GOTO %CONFIG%"}, {"[MENU]", "MENUITEM=A", "[A]"}}, {2, "B", {}, {}}}, 0, -1,
                           pair, fault, notes));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("configuration 1 is a menu itself"), std::string::npos);
    EXPECT_EQ(Blocks(pair), (std::vector<std::string>{"CONFIG2"}));
    const std::vector<MenuConfig> got = Import({{"[MENU]", "MENUITEM=Games,\x01\x02\x1b", "[GAMES]"}, {}});
    ASSERT_EQ(got.size(), 1u);
    // Nothing printable is left of the text, so the title falls back to the item's name, in the
    // spelling of the menu line and not of the heading [GAMES].
    EXPECT_EQ(got[0].title, "Games");
}

TEST(MenuExchange, SplitBatchFilesHoldWhatRunsForTheirChoice) {
    const std::vector<std::string> config = {"[MENU]", "MENUITEM=WIN", "MENUITEM=Games", "MENUITEM=NET", "[WIN]",
                                             "[GAMES]", "[NET]"};
    const std::vector<std::string> batch = {
        "@ECHO OFF",  "IF \"%CONFIG%\"==\"WIN\" SET TEMP=C:\\WIN", "IF NOT \"%CONFIG%\"==\"NET\" GOTO LOCAL",
        "C:\\NET\\START.BAT", ":LOCAL", "GOTO %CONFIG%", ":WIN", "WIN", "GOTO END", ":GAMES", "CALL C:\\G\\%CONFIG%.BAT",
        "GOTO %1", ":NET", "NET USE", ":END"};
    std::vector<MenuConfig> got;
    std::vector<MenuNotice> warnings;
    ImportFault fault;
    ASSERT_TRUE(ImportMenu({config, batch}, 50, got, warnings, fault, true)) << fault.message;
    ASSERT_EQ(got.size(), 3u);
    // For WIN the IF NOT jump is certain to be taken, so START.BAT goes. After GOTO END nothing
    // leads to :GAMES or :NET, and only :END remains.
    EXPECT_EQ(got[0].batch, (std::vector<std::string>{"@SET CONFIG=WIN", "@ECHO OFF",
                                                      "IF \"%CONFIG%\"==\"WIN\" SET TEMP=C:\\WIN",
                                                      "IF NOT \"%CONFIG%\"==\"NET\" GOTO LOCAL", ":LOCAL",
                                                      "GOTO %CONFIG%", ":WIN", "WIN", "GOTO END", ":END"}));
    // After GOTO %1 the rest of the file is kept.
    EXPECT_EQ(got[1].batch, (std::vector<std::string>{"@SET CONFIG=GAMES", "@ECHO OFF",
                                                      "IF NOT \"%CONFIG%\"==\"NET\" GOTO LOCAL", ":LOCAL",
                                                      "GOTO %CONFIG%", ":WIN", "WIN", "GOTO END", ":GAMES",
                                                      "CALL C:\\G\\%CONFIG%.BAT", "GOTO %1", ":NET", "NET USE", ":END"}));
    // For NET the IF NOT test fails, so the line is dropped and START.BAT stays.
    EXPECT_EQ(got[2].batch, (std::vector<std::string>{"@SET CONFIG=NET", "@ECHO OFF", "C:\\NET\\START.BAT",
                                                      ":LOCAL", "GOTO %CONFIG%", ":NET", "NET USE", ":END"}));

    // Random batch files: each split file runs what the whole one runs for its choice.
    std::mt19937 rng(5);
    // In the order of the menu items, because the loop below pairs values[i] with got[i].
    const std::vector<std::string> values = {"WIN", "GAMES", "NET"};
    // The tests on CONFIG also come with blanks around ==, and without quotes in lower case.
    // However the split reads them, the lines that run must stay the same.
    static const char* const kLines[] = {"ECHO a", "GOTO %CONFIG%", "GOTO END", ":END", ":WIN", ":GAMES", ":NET",
                                         "IF \"%CONFIG%\"==\"WIN\" ECHO w", "IF NOT \"%CONFIG%\"==\"NET\" GOTO END",
                                         "IF \"%CONFIG%\"==\"GAMES\" GOTO WIN", "ECHO b", "IF ERRORLEVEL 1 GOTO NET",
                                         "IF \"%CONFIG%\" == \"NET\" GOTO WIN", "if %config%==WIN echo c"};
    for (int round = 0; round < 150; ++round) {
        std::vector<std::string> whole;
        for (int n = static_cast<int>(rng() % 16); n > 0; --n) whole.push_back(kLines[rng() % std::size(kLines)]);
        // got is used again in each round, so the loop relies on ImportMenu replacing its
        // contents; entries left over would index past the three values.
        ASSERT_TRUE(ImportMenu({config, whole}, 50, got, warnings, fault, true));
        for (size_t i = 0; i < got.size(); ++i) {
            std::vector<std::string> full = {"@SET CONFIG=" + values[i]};
            full.insert(full.end(), whole.begin(), whole.end());
            EXPECT_EQ(model::BatchRun(got[i].batch, ""), model::BatchRun(full, "")) << round << " " << values[i];
            // Splitting may only take lines away: the limit is the whole file plus the SET line.
            EXPECT_LE(got[i].batch.size(), full.size());
        }
    }
}
