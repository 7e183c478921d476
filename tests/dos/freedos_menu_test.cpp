// FreeDOS's FDCONFIG.SYS menus: the lines carried out for each choice,
// checked against a model written from the kernel's rules; the import of
// menu files; the export and the round trip on random sets.
#include <gtest/gtest.h>

#include <random>
#include <regex>

#include "dos/freedos_menu.h"

namespace {

// What FreeDOS carries out for `digit`, from the rules alone: a line that
// starts with digits and '?' only for those digits, without them; other
// lines for every choice; MENU, MENUDEFAULT and MENUCOLOR lines never.
std::vector<std::string> Model(const std::vector<std::string>& file, char digit) {
    // "12?DOS=HIGH" gives the digits 12 and the text DOS=HIGH. The digits must directly touch the
    // '?', so "?DOSDATA=UMB" has no prefix and holds for every choice. Both patterns are static,
    // so they are compiled once and not for each of the many calls.
    static const std::regex prefixed(R"(^[ \t]*([0-9]+)\?(.*)$)");
    // The word must be followed by a blank, a tab, '=' or the end of the line, so a longer word
    // that merely begins with MENU is carried out. A '!' or '?' in front does not hide a menu
    // line.
    static const std::regex menu(R"(^[ \t]*[!?]*(menu|menudefault|menucolor)([ \t=].*)?$)", std::regex::icase);
    std::vector<std::string> out;
    for (const std::string& line : file) {
        std::smatch m;
        std::string text = line;
        if (std::regex_match(line, m, prefixed)) {
            if (m[1].str().find(digit) == std::string::npos) continue;
            text = m[2].str();
        }
        // Tested on the text without its prefix, so that "1?MENU ..." is left out like a plain
        // MENU line.
        if (!std::regex_match(text, menu)) out.push_back(text);
    }
    return out;
}

// The model's lines without the remarks the import adds.
std::vector<std::string> WithoutRemarks(std::vector<std::string> lines) {
    // rfind with position 0 only matches at the start of the line, so the marker inside some other
    // text does not remove it.
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const std::string& l) { return l.rfind("REM BOOT-DECK ", 0) == 0; }),
                lines.end());
    return lines;
}

std::vector<FreedosChoice> Choices(const std::vector<std::string>& file) {
    std::vector<FreedosChoice> choices;
    ImportFault fault;
    EXPECT_TRUE(FreedosChoices(file, choices, fault)) << fault.line << ": " << fault.message;
    return choices;
}

// The default is given as a configuration's number, not as its digit. With the values set here
// nothing is asked for: no MENUDEFAULT line comes from them, though remarks in the driver lines
// can still bring one.
MenuPair Export(const std::vector<MenuConfig>& configs, int defaultNumber = 0, int timeout = -1) {
    MenuPair pair;
    ExportFault fault;
    EXPECT_TRUE(ExportFreedosMenu(configs, defaultNumber, timeout, pair, fault)) << fault.message;
    return pair;
}

// One half of the round trip. The import needs both files of the pair: the driver lines come from
// the configuration file, and the batch file is shared by all choices and has to be taken apart
// again.
std::vector<MenuConfig> Import(const MenuPair& pair) {
    return ImportFreedosMenu(Choices(pair.config), {pair.autoexec});
}

// Builds batch files that are hard to merge and take apart again. Labels may occur twice, and a
// GOTO may name one that does not exist, as both are drawn independently.
std::vector<std::string> RandomBatch(std::mt19937& rng) {
    // END and end are one label to DOS, and LONGLABEL1 and LONGLABEL2 share their first eight
    // characters. BDFD1 and BDFDEND look like the labels that the export writes itself, so a clash
    // has to be noticed and undone on import.
    static const char* const kLabels[] = {"END", "end", "Loop", "BDFD1", "BDFDEND", "LONGLABEL1", "LONGLABEL2",
                                          "x", "BD2_1", "skip"};
    // These must come back byte for byte: a remark that only mentions a GOTO, tests on CONFIG like
    // the ones the export uses, bytes above 0x7F, an empty line and one of two blanks.
    static const char* const kLines[] = {"@ECHO OFF", "PROMPT $P$G", "PATH C:\\FREEDOS\\BIN", "", "REM goto END",
                                         "IF \"%CONFIG%\"==\"2\" ECHO two", "LH C:\\DRIVERS\\CTMOUSE.EXE",
                                         "SET X=\xC9\xCD", "@IF \"%CONFIG%\"==\"1\" GOTO BDFE1", "  "};
    // `pick` covers the ten entries of both lists, so its range has to follow when an entry is
    // added or removed. Kinds 3 and 4 both give a plain line.
    std::uniform_int_distribution<int> count(0, 16), pick(0, 9), kind(0, 4);
    std::vector<std::string> lines;
    for (int n = count(rng); n > 0; --n) {
        const std::string label = kLabels[pick(rng)];
        switch (kind(rng)) {
        case 0: lines.push_back(":" + label); break;
        case 1: lines.push_back("GOTO " + label); break;
        case 2: lines.push_back("IF ERRORLEVEL 1 goto :" + label); break;
        default: lines.push_back(kLines[pick(rng)]);
        }
    }
    return lines;
}

// None of these lines has a digit prefix, a menu word or a block header, as the export refuses
// those. The '?' and '!' marks, the trailing blanks and the empty line must survive the round trip
// unchanged.
std::vector<std::string> RandomDriver(std::mt19937& rng) {
    static const char* const kLines[] = {"", "FILES=30", "DEVICE=C:\\FREEDOS\\BIN\\HIMEMX.EXE", "DOS=HIGH,UMB",
                                         "; a comment", "SHELL=C:\\FREEDOS\\BIN\\COMMAND.COM C:\\ /E:1024 /P=C:\\FDAUTO.BAT",
                                         "DEVICEHIGH=C:\\DRIVERS\\UDVD2.SYS /D:FDCD0001", "?DOSDATA=UMB",
                                         "!LASTDRIVE=Z", "BUFFERS=20  "};
    std::uniform_int_distribution<int> count(0, 10), pick(0, 9);
    std::vector<std::string> lines;
    for (int n = count(rng); n > 0; --n) lines.push_back(kLines[pick(rng)]);
    return lines;
}

}  // namespace

// The first entry shows how titles are read: the digit and the signs around it go, so "MENU 2)
// Load ..." and "MENU [4] Safe mode" leave only the words, and a title is cut after 40 characters.
// MENU lines without a digit are only text on the screen and name no choice. A digit known from a
// prefix alone is titled "Choice 3".
TEST(FreedosMenu, ChoicesTitlesAndLinesAsTheKernelReadsThem) {
    struct Case {
        const char* what;
        std::vector<std::string> file;
        std::string digits;
        std::vector<std::string> titles;
    } cases[] = {
        {"a typical install's menu",
         {"!COUNTRY=001,858,C:\\FREEDOS\\BIN\\COUNTRY.SYS", "SET DOSDIR=C:\\FREEDOS", "MENUCOLOR=7,0",
          "MENU", "MENU   FreeDOS start-up", "MENU 1 - Load FreeDOS with JEMMEX, no EMS (most UMBs)",
          "MENU 2) Load FreeDOS with HIMEMX only", "MENU [4] Safe mode", "MENUDEFAULT=1,5",
          "12?DOS=HIGH", "1?DEVICE=C:\\FREEDOS\\BIN\\JEMMEX.EXE NOEMS X=TEST I=TEST NOVME NOINVLPG",
          "2?DEVICE=C:\\FREEDOS\\BIN\\HIMEMX.EXE", "4?SHELL=C:\\FREEDOS\\BIN\\COMMAND.COM /P=C:\\SAFE.BAT",
          "SHELL=C:\\FREEDOS\\BIN\\COMMAND.COM C:\\FREEDOS\\BIN /E:1024 /P=C:\\FDAUTO.BAT"},
         "124",
         {"Load FreeDOS with JEMMEX, no EMS (most U", "Load FreeDOS with HIMEMX only", "Safe mode"}},
        {"0 named by a MENU line only; a digit with no MENU line", {"MENU 0. Plain", "3?FILES=40", "FILES=20"},
         "30", {"Choice 3", "Plain"}},
        {"order 1 to 9 then 0, prefixes of several digits, blanks before", {"  90?FILES=1", "5?X", "51?Y"},
         "1590", {"Choice 1", "Choice 5", "Choice 9", "Choice 0"}},
        {"a MENU line naming 12 names no digit", {"MENU 12 things", "1?FILES=2"}, "1", {"Choice 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FreedosChoiceDigits(c.file), c.digits);
        const std::vector<FreedosChoice> choices = Choices(c.file);
        ASSERT_EQ(choices.size(), c.titles.size());
        for (size_t i = 0; i < choices.size(); ++i) {
            // Relies on `digits` and `titles` being equally long in each table entry: position i
            // in both describes the same choice.
            EXPECT_EQ(choices[i].digit, c.digits[i]);
            EXPECT_EQ(choices[i].title, c.titles[i]);
            // The remarks are taken off first, because the import adds them for MENUCOLOR and
            // MENUDEFAULT lines, which the model simply drops.
            EXPECT_EQ(WithoutRemarks(LineTexts(choices[i].driver)), Model(c.file, c.digits[i]));
        }
    }
}

TEST(FreedosMenu, TheMenuSettingsAreKeptAsRemarks) {
    const std::vector<FreedosChoice> choices =
        Choices({"MENUCOLOR=7,1", "MENU 1 - A", "MENU 2 - B", "MENUDEFAULT=2,5", "1?FILES=10", "2?FILES=20"});
    ASSERT_EQ(choices.size(), 2u);
    // The colour belongs to the whole menu and is noted in every choice, while the default is
    // noted only in the choice it names. The second choice's remark says ",5" without the digit 2,
    // since the digit depends on the place the configuration gets in the next export.
    EXPECT_EQ(LineTexts(choices[0].driver), (std::vector<std::string>{"REM BOOT-DECK MENUCOLOR=7,1", "FILES=10"}));
    EXPECT_EQ(LineTexts(choices[1].driver),
              (std::vector<std::string>{"REM BOOT-DECK MENUCOLOR=7,1", "REM BOOT-DECK MENUDEFAULT,5", "FILES=20"}));
    // The export reads them back; a DOS 6 export of the same configurations too.
    std::vector<MenuConfig> configs = ImportFreedosMenu(choices, {{}});
    // MENUDEFAULT gets its digit back from the configuration that holds the remark, here the
    // second, and the remarks themselves are gone from the file.
    EXPECT_EQ(Export(configs).config,
              (std::vector<std::string>{"MENUCOLOR=7,1", "MENU 1 - A", "MENU 2 - B", "MENUDEFAULT=2,5",
                                        "1?FILES=10", "2?FILES=20"}));
    MenuPair dos6;
    ExportFault fault;
    std::vector<std::string> notes;
    ASSERT_TRUE(ExportMenu(configs, 0, -1, dos6, fault, notes)) << fault.message;
    EXPECT_NE(std::find(dos6.config.begin(), dos6.config.end(), "MENUCOLOR=7,1"), dos6.config.end());
}

TEST(FreedosMenu, RefusesFilesWithoutChoicesOrWithBothForms) {
    struct Case {
        std::vector<std::string> file;
        int line;
        const char* says;
    } cases[] = {
        {{"FILES=20", "MENU 1 - one"}, 0, "no choice"},
        {{"[MENU]", "MENUITEM=A", "[A]", "FILES=1"}, 0, "DOS 6 menu"},
        {{"1?FILES=10", "[MENU]", "MENUITEM=A", "[A]", "2?FILES=2"}, 2, "mixes both forms"},
        {{"[COMMON]", "FILES=1", "2?FILES=2"}, 3, "mixes both forms"},
    };
    for (const Case& c : cases) {
        std::vector<FreedosChoice> choices;
        ImportFault fault;
        EXPECT_FALSE(FreedosChoices(c.file, choices, fault));
        EXPECT_EQ(fault.line, c.line);
        EXPECT_NE(fault.message.find(c.says), std::string::npos) << fault.message;
    }
}

TEST(FreedosMenu, TheShellLineNamesTheBatchFile) {
    struct Case {
        std::vector<std::string> lines;
        const char* path;
        const char* root;   // nullptr: outside the root
    } cases[] = {
        {{}, "AUTOEXEC.BAT", "AUTOEXEC.BAT"},
        {{"SHELL=C:\\FREEDOS\\BIN\\COMMAND.COM C:\\FREEDOS\\BIN /E:1024 /P=C:\\FDAUTO.BAT"}, "C:\\FDAUTO.BAT", "FDAUTO.BAT"},
        {{"SHELLHIGH=COMMAND.COM /P:\\fdauto.bat /K"}, "\\fdauto.bat", "FDAUTO.BAT"},
        {{"SHELL=COMMAND.COM /P=C:\\X.BAT", "SHELL=COMMAND.COM /P"}, "AUTOEXEC.BAT", "AUTOEXEC.BAT"},
        {{"!SHELL=COMMAND.COM /P=C:\\FDOS\\FDAUTO.BAT"}, "C:\\FDOS\\FDAUTO.BAT", nullptr},
        {{"SHELL=COMMAND.COM /P=D:\\FDAUTO.BAT"}, "D:\\FDAUTO.BAT", nullptr},
    };
    for (const Case& c : cases) {
        // When several SHELL lines stand in the list the last one counts, even if its /P names no
        // file: then the path is AUTOEXEC.BAT again, and not the one from the earlier line. Both
        // /P= and /P: are accepted.
        const std::string path = ShellBatchPath(NumberLines(c.lines));
        EXPECT_EQ(path, c.path);
        std::string name;
        // Only a file in the root of C: passes, and a path without a drive is taken as such. The
        // name comes back in capitals and without its path. For FDOS\FDAUTO.BAT or drive D: the
        // answer is false, and the name is then not looked at.
        EXPECT_EQ(RootBatchName(path, name), c.root != nullptr) << path;
        if (c.root) {
            EXPECT_EQ(name, c.root);
        }
    }
}

TEST(FreedosMenu, ImportOfAnExportGivesEveryConfigurationBack) {
    std::mt19937 rng(28);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<MenuConfig> configs;
        // Between 1 and 10, as there are ten digits to name choices with.
        const int n = 1 + static_cast<int>(rng() % 10);
        // The numbers start at 1 to 3 and grow by 1 or 2, so they mostly differ from the digits,
        // which follow the position. An export that mixed up the two would fail here.
        for (int k = 0, number = 1 + static_cast<int>(rng() % 3); k < n; ++k, number += 1 + static_cast<int>(rng() % 2))
            configs.push_back({number, "Set-up " + std::to_string(number), RandomBatch(rng), RandomDriver(rng)});
        const MenuPair pair = Export(configs);
        // What the kernel carries out is each configuration's driver file.
        for (size_t k = 0; k < configs.size(); ++k) EXPECT_EQ(WithoutRemarks(Model(pair.config, FreedosDigit(k))), configs[k].driver);
        const std::vector<MenuConfig> back = Import(pair);
        ASSERT_EQ(back.size(), configs.size());
        for (size_t k = 0; k < back.size(); ++k) {
            EXPECT_EQ(back[k].title, configs[k].title);
            EXPECT_EQ(back[k].driver, configs[k].driver) << k;
            // The labels must come back with their own names, even where several configurations
            // used the same one.
            EXPECT_EQ(back[k].batch, configs[k].batch) << k;
        }
        // With the menu's settings: an export of the import is the export again.
        const MenuPair timed = Export(configs, configs.back().number, static_cast<int>(rng() % 2) * 30);
        // No default or timeout is passed to this second export, so both can only come from the
        // remarks the import left in the driver lines. The timeout is 0 or 30, which also proves
        // that 0 is not taken for "none".
        EXPECT_EQ(Export(Import(timed)).config, timed.config);
        EXPECT_EQ(Export(Import(timed)).autoexec, timed.autoexec);
    }
}

TEST(FreedosMenu, ExportSharesCommonLinesAndNamesEveryChoice) {
    const std::vector<MenuConfig> configs = {
        {3, "Games", {"ECHO games"}, {"FILES=30", "DEVICE=C:\\HIMEMX.EXE", "DOS=HIGH"}},
        {7, "Work", {"ECHO work"}, {"FILES=30", "DEVICE=C:\\JEMMEX.EXE", "DOS=HIGH"}},
        {9, "Same as work", {}, {"FILES=30", "DEVICE=C:\\JEMMEX.EXE", "DOS=HIGH"}},
    };
    // Default number 7 is the second configuration and becomes digit 2. Lines common to all three
    // need no prefix, the two equal DEVICE lines become one line with 23, and DOS=HIGH stays
    // behind them, since the order within each configuration must hold.
    EXPECT_EQ(Export(configs, 7, 10).config,
              (std::vector<std::string>{"MENU 1 - Games", "MENU 2 - Work", "MENU 3 - Same as work", "MENUDEFAULT=2,10",
                                        "FILES=30", "1?DEVICE=C:\\HIMEMX.EXE", "23?DEVICE=C:\\JEMMEX.EXE", "DOS=HIGH"}));
    // Identical and empty driver files still name their digits.
    EXPECT_EQ(Export({{1, "A", {}, {"FILES=30"}}, {2, "B", {}, {"FILES=30"}}}).config,
              (std::vector<std::string>{"MENU 1 - A", "MENU 2 - B", "12?FILES=30"}));
    // Without any driver line there is nothing to put a prefix on, yet a file without prefixes has
    // no choices when it is read back. So each digit gets a remark, and equal driver files keep
    // the prefix 12 that a common line would otherwise lose.
    EXPECT_EQ(Export({{1, "A", {}, {}}, {2, "B", {}, {}}}).config,
              (std::vector<std::string>{"MENU 1 - A", "MENU 2 - B", "1?REM BOOT-DECK choice 1",
                                        "2?REM BOOT-DECK choice 2"}));
    // The tenth is choice 0; the batch file falls to the default when CONFIG is unset.
    std::vector<MenuConfig> ten;
    for (int n = 1; n <= 10; ++n) ten.push_back({n, "C" + std::to_string(n), {}, {"FILES=" + std::to_string(n)}});
    // The default is configuration number 10, which has the digit 0. The ten MENU lines fill the
    // places 0 to 9, so MENUDEFAULT follows at 10.
    const MenuPair pair = Export(ten, 10);
    EXPECT_EQ(pair.config[9], "MENU 0 - C10");
    EXPECT_EQ(pair.config[10], "MENUDEFAULT=0");
    EXPECT_EQ(pair.autoexec[11], "@REM no choice made (CONFIG unset, as where CONFIG.SYS is not read): the default's section");
    // The label ends in the default's digit, so an unset CONFIG leads to the same section as
    // choosing 0 in the menu.
    EXPECT_EQ(pair.autoexec[12], "@GOTO BDFD0");
}

TEST(FreedosMenu, ExportRefusesWhatTheMenuCannotHold) {
    struct Case {
        std::vector<std::string> driver;
        std::vector<std::string> batch;
        const char* says;
    } cases[] = {
        {{"FILES=1", "2?FILES=2"}, {}, "choice prefix"},
        {{"MENU 1 - x"}, {}, "MENU belongs"},
        {{"MENUDEFAULT=1,5"}, {}, "MENUDEFAULT belongs"},
        {{"[COMMON]"}, {}, "[block] header"},
        {{}, {"GOTO %CONFIG%", ":END"}, "label END"},
    };
    for (const Case& c : cases) {
        MenuPair pair;
        ExportFault fault;
        // The first configuration is the same in each entry, with a GOTO through a variable and
        // the label END, and is never the one blamed. Only the last entry gives the second batch
        // file an END as well, and it also jumps through a variable.
        EXPECT_FALSE(ExportFreedosMenu({{1, "A", {"GOTO %1%", ":END"}, {}}, {4, "B", c.batch, c.driver}}, 0, -1, pair,
                                       fault));
        // The fault gives the configuration's own number, 4, and not its position or its digit,
        // which would both be 2.
        EXPECT_EQ(fault.number, 4);
        EXPECT_NE(fault.message.find(c.says), std::string::npos) << fault.message;
    }
    // One more than the digits 0 to 9 can name.
    std::vector<MenuConfig> eleven(11, MenuConfig{1, "x", {}, {}});
    MenuPair pair;
    ExportFault fault;
    EXPECT_FALSE(ExportFreedosMenu(eleven, 0, -1, pair, fault));
}
