// Export of configurations as one menu pair and import of menu pairs: the
// round trip on random sets, label renaming, and foreign menus.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "dos/batch_lines.h"
#include "dos/menu_exchange.h"

namespace {

MenuPair Export(const std::vector<MenuConfig>& configs, int defaultNumber = 0, int timeout = -1) {
    MenuPair pair;
    ExportFault fault;
    std::vector<std::string> clashes;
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
// with the other configurations' (and with the export's own labels).
std::vector<std::string> RandomBatch(std::mt19937& rng) {
    static const char* const kLabels[] = {"END", "end", "Loop", "CONFIG2", "MENUEND", "LONGLABEL1", "LONGLABEL2",
                                          "x", "BD3_1", "skip"};
    static const char* const kLines[] = {"@ECHO OFF", "PROMPT $P$G", "PATH C:\\DOS;C:\\UTIL", "", "REM goto END",
                                         "ECHO goto Loop", "LH /L:1 C:\\DOS\\MOUSE.COM", "SET X=\xC9\xCD",
                                         "IF \"%1\"==\"\" GOTO %1", "  "};
    std::uniform_int_distribution<int> count(0, 20), pick(0, 9), kind(0, 5);
    std::vector<std::string> lines;
    for (int n = count(rng); n > 0; --n) {
        const std::string label = kLabels[pick(rng)];
        switch (kind(rng)) {
        case 0: lines.push_back(":" + label); break;
        case 1: lines.push_back("GOTO " + label); break;
        case 2: lines.push_back("IF ERRORLEVEL 1 goto :" + label); break;
        case 3: lines.push_back("  :" + label + " the loop"); break;
        default: lines.push_back(kLines[pick(rng)]);
        }
    }
    return lines;
}

std::vector<std::string> RandomDriver(std::mt19937& rng) {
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
        std::uniform_int_distribution<int> count(1, 22);
        std::vector<MenuConfig> configs;
        for (int n = count(rng), number = 2; n > 0; --n, number += 1 + static_cast<int>(rng() % 3))
            configs.push_back({number, "Set-up " + std::to_string(number) + ", with commas", RandomBatch(rng),
                               RandomDriver(rng)});
        const MenuPair pair = Export(configs, configs.back().number, static_cast<int>(rng() % 2) * 30);
        const std::vector<MenuConfig> back = Import(pair);
        ASSERT_EQ(back.size(), configs.size());
        for (size_t i = 0; i < back.size(); ++i) {
            EXPECT_EQ(back[i].title, configs[i].title);
            EXPECT_EQ(back[i].driver, configs[i].driver) << configs[i].number;
            EXPECT_EQ(back[i].batch, configs[i].batch) << configs[i].number;
        }
    }
}

TEST(MenuExchange, NoTwoSectionsShareALabelInItsFirstEightCharacters) {
    const std::vector<MenuConfig> configs = {
        {2, "A", {"@ECHO OFF", "GOTO END", "ECHO skipped", ":END", "ECHO a"}, {"FILES=10"}},
        {3, "B", {"goto longlabelX", ":LONGLABEL1", ":end", "IF ERRORLEVEL 1 GOTO End"}, {}},
        {4, "C", {":LongLabel2", "GOTO MENUEND", ":config2"}, {}},
    };
    const MenuPair pair = Export(configs);
    // Every label of the file and the sections it lies in.
    std::map<std::string, std::set<std::string>> owners;
    std::string section;
    for (const std::string& line : pair.autoexec) {
        const LineSpan label = LabelName(line);
        if (!label.found) continue;
        const std::string key = LabelKey(label.in(line));
        if (line == ":" + std::string(label.in(line)) && (key.rfind("CONFIG", 0) == 0 || key == "MENUEND") &&
            (line == ":CONFIG2" || line == ":CONFIG3" || line == ":CONFIG4" || line == ":MENUEND")) {
            section = key;
            owners[key].insert("dispatch");
            continue;
        }
        owners[key].insert(section);
    }
    for (const auto& [key, sections] : owners) EXPECT_EQ(sections.size(), 1u) << key;
    // Each GOTO reaches the label of its own section, the other lines unchanged.
    const std::vector<std::string> expected = {
        kMenuBatchMark, "@GOTO %CONFIG%",
        ":CONFIG2", "@ECHO OFF", "GOTO END", "ECHO skipped", ":END", "ECHO a", "@GOTO MENUEND",
        ":CONFIG3", "@REM BOOT-DECK labels BD3_1=end,End",
        "goto longlabelX", ":LONGLABEL1", ":BD3_1", "IF ERRORLEVEL 1 GOTO BD3_1", "@GOTO MENUEND",
        ":CONFIG4", "@REM BOOT-DECK labels BD4_1=LongLabel2 BD4_2=MENUEND BD4_3=config2",
        ":BD4_1", "GOTO BD4_2", ":BD4_3", "@GOTO MENUEND",
        ":MENUEND"};
    EXPECT_EQ(pair.autoexec, expected);
    const std::vector<std::string> config = {"[MENU]",   "MENUITEM=CONFIG2,A", "MENUITEM=CONFIG3,B", "MENUITEM=CONFIG4,C",
                                             "[CONFIG2]", "FILES=10",           "[CONFIG3]",          "[CONFIG4]"};
    EXPECT_EQ(pair.config, config);
}

TEST(MenuExchange, MoreThanNineChoicesGoOnInSubmenusAndTheDefaultStaysWithItsItem) {
    std::vector<MenuConfig> configs;
    for (int n = 1; n <= 18; ++n) configs.push_back({n, "T" + std::to_string(n), {}, {}});
    const MenuPair pair = Export(configs, 12, 20);
    const BlockFile file = SplitBlocks(NumberLines(pair.config));
    MenuRead read;
    MenuFault fault;
    ASSERT_TRUE(ReadMenu(file, 50, read, fault));
    ASSERT_EQ(read.choices.size(), 18u);
    for (const ConfigBlock& b : file.blocks) {
        int items = 0;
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
    EXPECT_EQ(got[0].title, "Windows 3.1 with the network drivers and");
    EXPECT_EQ(got[0].driver, (std::vector<std::string>{"FILES=40", "DEVICE=C:\\DOS\\HIMEM.SYS"}));
    EXPECT_EQ(got[0].batch, (std::vector<std::string>{"@SET CONFIG=WIN", "@ECHO OFF", "GOTO %CONFIG%", ":WIN", "WIN",
                                                      "GOTO END", ":DOS", ":END"}));
    EXPECT_EQ(got[1].title, "DOS");
    EXPECT_EQ(got[1].batch.front(), "@SET CONFIG=DOS");
}

TEST(MenuExchange, AnExportChangedByHandIsImportedAsAForeignMenu) {
    MenuPair pair = Export({{2, "A", {"ECHO a"}, {"FILES=1"}}});
    pair.autoexec.insert(pair.autoexec.begin() + 3, "ECHO added");
    pair.autoexec.pop_back();   // no :MENUEND
    const std::vector<MenuConfig> got = Import(pair);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].batch.front(), "@SET CONFIG=CONFIG2");
    EXPECT_EQ(got[0].batch.size(), pair.autoexec.size() + 1);
}

TEST(MenuExchange, RefusesADriverFileLineThatWouldActInTheMenu) {
    for (const char* line : {"[COMMON]", " [X] ", "INCLUDE=OTHER", "MENUITEM=A", "numlock=off"}) {
        SCOPED_TRACE(line);
        MenuPair pair;
        ExportFault fault;
        std::vector<std::string> clashes;
        EXPECT_FALSE(ExportMenu({{2, "A", {}, {"FILES=1"}}, {5, "B", {}, {"FILES=2", line}}}, 0, -1, pair, fault, clashes));
        EXPECT_EQ(fault.number, 5);
        EXPECT_EQ(fault.line, 2);
    }
}
