// The command line: parsing, list and show.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/cli/command_fixture.h"

using namespace cmdtest;

// Rows are parsed alone, with no drive behind them, so "/d", "a" and "c" are just words. A row
// passes when the parse succeeds, the command's name matches and the row's own check finds the
// options it expects.
TEST(CommandLine, ParsesEachCommand) {
    using Check = std::function<void(const Invocation&)>;
    struct Case {
        std::vector<std::string> args;
        const char* command;   // nullptr: the full screen, --help or --version
        Check check;
    } cases[] = {
        {{}, nullptr, [](const Invocation& c) { EXPECT_FALSE(c.drive); }},
        {{"--drive", "/d"}, nullptr, [](const Invocation& c) { EXPECT_EQ(c.drive, "/d"); }},
        {{"--drive", "/d", "list", "--json"}, "list", [](const Invocation& c) { EXPECT_TRUE(c.args.given("--json")); }},
        {{"show", "--raw", "007", "--config"}, "show",
         [](const Invocation& c) {
             // Numbers are collected wherever they stand among the options and read as decimal, so
             // "007" between --raw and --config arrives as 7.
             EXPECT_EQ(c.args.numbers, std::vector<long>{7});
             EXPECT_TRUE(c.args.given("--raw"));
             EXPECT_TRUE(c.args.given("--config"));
             EXPECT_FALSE(c.args.given("--autoexec"));
         }},
        {{"show", "99999999999999999999"}, "show", [](const Invocation& c) { EXPECT_GT(c.args.nth(0), 50); }},
        {{"select", "0"}, "select", [](const Invocation& c) { EXPECT_EQ(c.args.numbers, std::vector<long>{0}); }},
        {{"select", "--title", "--restart", "--restart"}, "select",
         [](const Invocation& c) {
             // --title takes the next word whatever it looks like. Of the two "--restart" words
             // the first becomes the title and the second is the option, so this is not an option
             // given twice.
             EXPECT_EQ(c.args.value("--title"), "--restart");
             EXPECT_TRUE(c.args.given("--restart"));
         }},
        {{"add", "--config", "c", "--title", "", "--autoexec", "a"}, "add",
         [](const Invocation& c) {
             // The parser accepts an empty title as a value, unlike an empty --config or
             // --autoexec, which UsageErrorsGiveOneLineReasons expects to be refused. The order of
             // the options does not matter either.
             EXPECT_EQ(c.args.value("--title"), "");
             EXPECT_EQ(c.args.file("--autoexec"), "a");
             EXPECT_EQ(c.args.file("--config"), "c");
         }},
        {{"save-current", "--from-kept", "--title", "T"}, "save-current",
         [](const Invocation& c) {
             // The number after --from-kept is optional. Here the next word is "--title", so the
             // option counts as given without a number, and --title is still read as an option of
             // its own.
             EXPECT_TRUE(c.args.given("--from-kept"));
             EXPECT_FALSE(c.args.number("--from-kept"));
         }},
        {{"save-current", "--from-kept", "3", "--title", "T"}, "save-current",
         [](const Invocation& c) { EXPECT_EQ(c.args.number("--from-kept"), 3); }},
        {{"export-menu", "3", "--default", "3", "1"}, "export-menu",
         [](const Invocation& c) {
             // A number right after --default belongs to that option. From "3 --default 3 1" the
             // first 3 and the 1 stay in the list of numbers, in the order given, and the middle 3
             // is the default.
             EXPECT_EQ(c.args.numbers, (std::vector<long>{3, 1}));
             EXPECT_EQ(c.args.number("--default"), 3);
         }},
        {{"--help"}, nullptr, [](const Invocation& c) { EXPECT_EQ(c.asked, Invocation::Asked::Help); }},
        {{"--version"}, nullptr, [](const Invocation& c) { EXPECT_EQ(c.asked, Invocation::Asked::Version); }},
        {{"move", "--help"}, "move", [](const Invocation& c) { EXPECT_EQ(c.asked, Invocation::Asked::Help); }},
        {{"-h"}, nullptr, [](const Invocation& c) { EXPECT_EQ(c.asked, Invocation::Asked::Help); }},
        {{"help"}, nullptr, [](const Invocation& c) { EXPECT_EQ(c.asked, Invocation::Asked::Help); }},
        {{"help", "select"}, "select", [](const Invocation& c) { EXPECT_EQ(c.asked, Invocation::Asked::Help); }},
        {{"select", "2", "-h"}, "select", [](const Invocation& c) { EXPECT_EQ(c.asked, Invocation::Asked::Help); }},
        // --drive anywhere; an option's value that reads "--drive" stays the value.
        {{"list", "--drive", "/d", "--json"}, "list",
         [](const Invocation& c) {
             EXPECT_EQ(c.drive, "/d");
             EXPECT_TRUE(c.args.given("--json"));
         }},
        {{"select", "--title", "--drive"}, "select",
         [](const Invocation& c) {
             // --title is matched with its value before --drive is looked for. Picking --drive out
             // of the words first would leave --title without a value and --drive without a
             // folder.
             EXPECT_FALSE(c.drive);
             EXPECT_EQ(c.args.value("--title"), "--drive");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        Invocation command;
        std::string error;
        // A failed parse has to stop the test here, since the checks below would read an
        // Invocation that means nothing.
        ASSERT_TRUE(ParseCommandLine(c.args, command, error)) << error;
        // The command pointer is null when no command was named, as with a bare --help. Both sides
        // turn null into an empty string, so "no command" is compared like a name.
        EXPECT_EQ(command.command ? command.command->name : "", std::string(c.command ? c.command : ""));
        if (c.check) c.check(command);
    }
}

// The drive is held alone only by what writes, decided from the options.
TEST(CommandLine, WhetherACommandWritesComesFromItsOptions) {
    // The pairs show the same command on both sides of the line: export-menu writes with
    // --to-root, fsck with --repair, and import-menu unless --dry-run is given. Asking for help
    // turns even select into a command that writes nothing.
    const std::pair<std::vector<std::string>, bool> cases[] = {
        {{"list"}, false},
        {{"show", "1"}, false},
        {{"diff", "1"}, false},
        {{"check", "--root"}, false},
        {{"export-menu"}, false},
        {{"export-menu", "--config", "c", "--autoexec", "a"}, false},
        {{"export-menu", "--to-root"}, true},
        {{"import-menu", "--dry-run"}, false},
        {{"import-menu"}, true},
        {{"select", "1"}, true},
        {{"remove", "2"}, true},
        {{"select", "--help"}, false},
        {{"fsck"}, false},
        {{"fsck", "--repair"}, true},
        {{}, false},
    };
    for (const auto& [args, writes] : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        Invocation command;
        std::string error;
        ASSERT_TRUE(ParseCommandLine(args, command, error)) << error;
        // The last row has no words, so its Invocation holds a null command. Writes must cope with
        // that and answer false.
        EXPECT_EQ(Writes(command), writes);
    }
}

// --help lists every command of the table, and COMMAND --help its own
// lines; each option a command takes is in its synopsis.
TEST(CommandLine, HelpComesFromTheTable) {
    // The help texts are compared with what HelpLines makes of the same entry, so a new command in
    // the table is covered here without a change to the test.
    const std::string usage = UsageText();
    for (const CommandEntry& c : Commands()) {
        SCOPED_TRACE(c.name);
        const std::string lines = HelpLines(c);
        EXPECT_NE(usage.find(lines), std::string::npos);
        // Searching backwards from position 0 can match at the start alone, so this tests that the
        // lines begin with two spaces, the name and a space.
        EXPECT_EQ(lines.rfind(std::string("  ") + c.name + " ", 0), 0u);
        EXPECT_NE(CommandHelp(c).find(lines), std::string::npos);
        // The addresses are compared, not the names: FindCommand has to return the table's own
        // entry. Two entries with one name would fail here, as a lookup can return just one of
        // them.
        EXPECT_EQ(FindCommand(c.name), &c);
        for (const OptionSpec& o : c.options) EXPECT_NE(lines.find(o.name), std::string::npos) << o.name;
    }
    // A synopsis too long for the column puts what it does beneath it.
    const std::string longArgs(30, 'a');
    // The first synopsis is short and shares its line with "one"; the line feed in its text
    // carries "two" to the same column beneath. With thirty letters the second synopsis is 34
    // characters wide, past that column, so "three" starts on the next line.
    const CommandEntry entry{.name = "x", .usage = {{"N", "one\ntwo"}, {longArgs.c_str(), "three"}}};
    EXPECT_EQ(HelpLines(entry), "  x N                      one\n"
                                "                           two\n"
                                "  x aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n"
                                "                           three\n");
}

TEST(CommandLine, UsageErrorsGiveOneLineReasons) {
    // Where a row has two faults, it fixes which one is named. For add with an empty --autoexec
    // and no --config, the empty value is reported before the option that is lacking. Repeating
    // --charset is refused even when both values are the same.
    struct Case {
        std::vector<std::string> args;
        const char* reason;
    } cases[] = {
        {{"frobnicate"}, "unknown command 'frobnicate'"},
        {{"slect", "2"}, "unknown command 'slect'; did you mean 'select'?"},
        {{"hlep"}, "unknown command 'hlep'; did you mean 'help'?"},
        {{"help", "lsit"}, "help: no command 'lsit'; did you mean 'list'?"},
        {{"help", "list", "show"}, "help: unknown argument 'show'"},
        {{"select", "2", "--dryrun"}, "select: unknown argument '--dryrun'; did you mean '--dry-run'?"},
        {{"--help", "extra"}, "unknown argument '--help'"},
        {{"--drive", "/d", "list", "--drive", "/e"}, "--drive given twice"},
        {{"--drive"}, "--drive needs a value"},
        {{"--drive", ""}, "--drive needs a folder"},
        {{"list", "--json", "--json"}, "--json given twice"},
        {{"show"}, "show: which configuration?"},
        {{"show", "1", "2"}, "show: unknown argument '2'"},
        {{"show", "-1"}, "show: unknown argument '-1'"},
        {{"show", "1", "--autoexec", "--config"}, "show: give --autoexec or --config, once"},
        {{"select"}, "select: give a number, --title TITLE or --previous"},
        {{"select", "2", "--title", "X"}, "select: give a number, --title TITLE or --previous"},
        {{"select", "2", "--previous"}, "select: give a number, --title TITLE or --previous"},
        {{"select", "2", "--dry-run", "--restart"}, "select: --dry-run installs nothing to restart with"},
        {{"select", "two"}, "select: unknown argument 'two'"},
        {{"select", "--title"}, "--title needs a value"},
        {{"add", "--title", "X", "--autoexec", "a"}, "add: --autoexec FILE and --config FILE are needed"},
        {{"add", "--autoexec", "a", "--config", "c"}, "add: --title TITLE is needed"},
        {{"add", "--title", "d", "--config", "", "--autoexec", "a"}, "--config needs a file"},
        {{"add", "--title", "d", "--autoexec", ""}, "--autoexec needs a file"},
        {{"add", "--title", "X", "--title", "Y"}, "--title given twice"},
        {{"save-current", "--title", "X", "--autoexec", "a"}, "save-current: unknown argument '--autoexec'"},
        {{"set", "2", "--autoexec", "a", "--charset", "NO-SUCH"}, "set: --charset: 'NO-SUCH' is no character set"},
        {{"add", "--title", "T", "--autoexec", "a", "--config", "c", "--charset", "CP850", "--cp437"},
         "add: give --charset NAME or --cp437, not both"},
        {{"import-menu", "--charset", "CP850", "--charset", "CP850"}, "--charset given twice"},
        {{"set", "2", "--title", "T", "--charset", "CP850"}, "set: --charset is for --autoexec FILE or --config FILE"},
    };
    for (const auto& c : cases) {
        Invocation command;
        std::string error;
        EXPECT_FALSE(ParseCommandLine(c.args, command, error)) << ::testing::PrintToString(c.args);
        // The reason is compared as a prefix, so the message may go on after it, but the next
        // check keeps the whole of it on one line.
        EXPECT_EQ(error.rfind(c.reason, 0), 0u) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

namespace {

// A drive with a catalogue of configurations 1 (the root pair), 2 and 3.
struct Listed : TestDrive {
    // The file names are spelled in mixed case on purpose: the commands must find them whatever
    // the case, and the JSON test expects these very spellings back.
    Listed() {
        // The titles hold quotes and a backslash, which JSON must escape, and byte 81h, which is u
        // umlaut in code page 437 and C3 BC in UTF-8. The literal is split after \x81 because "be"
        // would otherwise be read as more hex digits.
        tmp.write("B_CONFIG.DAT", Record("DEFAULT SYSTEM CONFIGURATION", 1) + Record("Games \"fast\" \\ \x81" "ber", 2) +
                                      Record("Games \"fast\" \\ \x81" "ber", 3));
        tmp.write("b_auto1.bat", kAutoexec);
        tmp.write("B_CONF1.SYS", kConfigSys);
        // This batch file is the one difference between configuration 2 and the root pair. Its
        // CONFIG.SYS copy is equal, so a single matching file must not be enough for the mark.
        tmp.write("B_AUTO2.BAT", "@ECHO OFF\r\n");
        tmp.write("b_conf2.sys", kConfigSys);
        tmp.write("B_AUTO3.bat", kAutoexec);
        tmp.write("B_conf3.sys", kConfigSys);
    }
};

}  // namespace

TEST(List, MarksEveryConfigurationThatEqualsTheRootPair) {
    Listed d;
    const Snapshot before = d.files();
    CommandResult r = d.run({"list"});
    EXPECT_EQ(r.status, 0);
    // Configurations 1 and 3 hold the same bytes as the root files and both get the star. The mark
    // comes from comparing files, not from a record of what was last selected.
    EXPECT_EQ(r.out,
              "  1 * DEFAULT SYSTEM CONFIGURATION\n"
              "  2   Games \"fast\" \\ \xC3\xBC" "ber\n"
              "  3 * Games \"fast\" \\ \xC3\xBC" "ber\n");
    EXPECT_EQ(r.err, "");

    // One byte more in the root file: none is installed.
    d.tmp.write("CONFIG.SYS", kConfigSys + " ");
    r = d.run({"list"});
    // None of the titles contains a star, so finding none in the whole output means that no line
    // is marked.
    EXPECT_EQ(r.out.find('*'), std::string::npos) << r.out;
    // The root file is put back before the snapshots are compared, so a difference left over could
    // come from the two list runs alone.
    d.tmp.write("CONFIG.SYS", kConfigSys);
    EXPECT_EQ(d.files(), before);
}

TEST(List, JsonParsesWithTitlesAndFileNames) {
    Listed d;
    CommandResult r = d.run({"list", "--json"});
    ASSERT_EQ(r.status, 0);
    // The parser throws on malformed text, which fails the test, so an unescaped quote or
    // backslash in a title would show here.
    const nlohmann::json list = nlohmann::json::parse(r.out);
    ASSERT_TRUE(list.is_array());
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]["number"], 1);
    EXPECT_EQ(list[0]["title"], "DEFAULT SYSTEM CONFIGURATION");
    EXPECT_EQ(list[0]["installed"], true);
    EXPECT_EQ(list[0]["autoexec"], "b_auto1.bat");   // as spelled on disk
    EXPECT_EQ(list[0]["config"], "B_CONF1.SYS");
    EXPECT_EQ(list[1]["title"], "Games \"fast\" \\ \xC3\xBC" "ber");
    EXPECT_EQ(list[1]["installed"], false);
    EXPECT_EQ(list[1]["config"], "b_conf2.sys");
    EXPECT_EQ(list[2]["installed"], true);
    // A file that is not there is null.
    std::filesystem::remove(d.tmp.path() / "b_conf2.sys");
    // Index 1 is configuration 2. Losing a file does not drop the configuration from the list; its
    // name becomes null and the entries after it keep their places.
    EXPECT_EQ(nlohmann::json::parse(d.run({"list", "--json"}).out)[1]["config"], nullptr);
}

TEST(List, ADriveWithoutCatalogueShowsTheFirstRunAndWritesNothing) {
    TestDrive d;
    const Snapshot before = d.files();
    CommandResult r = d.run({"list"});
    EXPECT_EQ(r.status, 0);
    // Without a catalogue the list is made up from the root pair as configuration 1, which equals
    // itself and so carries the star. The snapshot below shows that no B_CONFIG.DAT was left
    // behind.
    EXPECT_EQ(r.out, "  1 * DEFAULT SYSTEM CONFIGURATION\n");
    const nlohmann::json list = nlohmann::json::parse(d.run({"list", "--json"}).out);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["installed"], true);
    EXPECT_EQ(d.files(), before);
}

// fsck checks an image's file system; a folder's is the host's: not
// checked (status 2), the journal of a change left half done not finished.
TEST(Fsck, AFolderDriveIsNotChecked) {
    TestDrive d;
    // The planted text stands where a journal would be. It must survive both runs, because fsck on
    // a folder has to give up before the step that finishes a journal.
    d.tmp.write("B_CONFIG.JNL", "planted");
    const Snapshot before = d.files();
    for (const char* repair : {"", "--repair"}) {
        std::vector<std::string> args = {"fsck"};
        // The empty string in the loop stands for fsck without an option. It must not be passed
        // on, since an empty word would be an argument of its own.
        if (*repair) args.push_back(repair);
        CommandResult r = d.run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("boot-deck: " + d.tmp.path().string() + " is a folder", 0), 0u) << r.err;
    }
    EXPECT_EQ(d.files(), before);
}

TEST(List, AnUnreadableConfigurationIsRefused) {
    Listed d;
    // A catalogue record is 42 bytes, so three records use up the budget of 126 exactly. The next
    // read, for comparing configuration 1, is the first to fail.
    d.host.drive().faults.readBudget = 3 * 42;   // the catalogue reads, the first comparison fails
    CommandResult r = d.run({"list"});
    EXPECT_EQ(r.status, 1);
    // The failure comes while the list is being worked out, and no part of it may be printed: a
    // line without a star would claim a comparison that was not made.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "boot-deck: cannot compare configuration 1's files with the root files: "
                     "General drive or device failure\n");
}

TEST(Show, TextIsUtf8WithLineFeedsAndEndsAt1Ah) {
    // The bytes are a std::string because one case holds a NUL, which needs the explicit length 5
    // to get past it. In the code page case 01h and 1Bh become the signs that code page 437 draws
    // for them, while the tab stays a tab.
    struct Case {
        const char* what;
        std::string bytes;
        std::string text;
    } cases[] = {
        {"CR LF", "A\r\nB\r\n", "A\nB\n"},
        {"no line end at the end", "A\r\nB", "A\nB\n"},
        {"a lone CR ends a line", "A\rB\r\n", "A\nB\n"},
        {"a lone LF", "A\nB\r\n", "A\nB\n"},
        {"1Ah ends the text", "A\r\n\r\n\x1A" "B\r\n", "A\n\n"},
        {"NUL dropped", std::string("A\0B\r\n", 5), "AB\n"},
        {"code page 437, tab kept", "\x82\t\xC9\xCD\xBB\x01\x1B\r\n", "\xC3\xA9\t\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\xE2\x98\xBA\xE2\x86\x90\n"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Listed d;
        d.tmp.write("B_AUTO2.BAT", c.bytes);
        CommandResult r = d.run({"show", "2", "--autoexec"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.text);
        // With --raw the same file comes back byte for byte, including the NUL and what follows
        // 1Ah, and no line end is added to a file that lacks one.
        EXPECT_EQ(d.run({"show", "2", "--autoexec", "--raw"}).out, c.bytes);
    }
}

TEST(Show, BothFilesUnderHeaders) {
    Listed d;
    // The file ends on 1Ah with no line end after it. As text that byte is left out; raw it is
    // kept, and a line feed that is not in the file has to come before the second header.
    d.tmp.write("B_AUTO2.BAT", "@ECHO OFF\r\n\x1A");
    // The headers use the program's own spelling of the names, "B_conf2.sys", although this drive
    // has "b_conf2.sys". The JSON list gives the spelling on disk instead.
    EXPECT_EQ(d.run({"show", "2"}).out, "==> B_AUTO2.bat <==\n@ECHO OFF\n==> B_conf2.sys <==\nFILES=30\nBUFFERS=20\n");
    // Raw bytes unchanged; the next header starts on a line of its own.
    EXPECT_EQ(d.run({"show", "2", "--raw"}).out,
              "==> B_AUTO2.bat <==\n@ECHO OFF\r\n\x1A\n==> B_conf2.sys <==\n" + kConfigSys);
    // Before a first run, configuration 1 is the root pair.
    TestDrive fresh;
    // The fresh drive has no B_conf1.sys, so these bytes can come from the root CONFIG.SYS alone,
    // and showing them must not start a catalogue.
    EXPECT_EQ(fresh.run({"show", "1", "--raw", "--config"}).out, kConfigSys);
    EXPECT_EQ(fresh.files().count("B_CONFIG.DAT"), 0u);
}

TEST(Show, UnknownNumberOrMissingFileIsRefused) {
    Listed d;
    // The numbers lie just below the range, just above it and beyond 32 bits. They are well
    // formed, so the parser lets them through and the command refuses them with status 1, not the
    // usage status 2.
    for (const char* n : {"0", "4", "99999999999"}) {
        CommandResult r = d.run({"show", n});
        EXPECT_EQ(r.status, 1) << n;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("boot-deck: no configuration ", 0), 0u) << r.err;
    }
    std::filesystem::remove(d.tmp.path() / "b_conf2.sys");
    CommandResult r = d.run({"show", "2"});
    EXPECT_EQ(r.status, 1);
    // The files are printed one after the other, so the first file and the second header are
    // already out when the second file turns out to be missing. The status and the error text tell
    // that the output is incomplete.
    EXPECT_EQ(r.out, "==> B_AUTO2.bat <==\n@ECHO OFF\n==> B_conf2.sys <==\n");
    EXPECT_EQ(r.err, "boot-deck: B_conf2.sys: File not found\n");
}

TEST(Commands, ACatalogueThatCannotBeUsedIsRefused) {
    struct Case {
        std::vector<std::string> args;
        const char* err;
    } cases[] = {
        {{"list"}, "boot-deck: cannot read the catalogue B_CONFIG.DAT\n"},
        {{"show", "1"}, "boot-deck: cannot read the catalogue B_CONFIG.DAT\n"},
        {{"select", "1"}, "boot-deck: cannot read the catalogue B_CONFIG.DAT\n"},
        {{"save-current", "--title", "T"}, "boot-deck: cannot read the catalogue B_CONFIG.DAT\n"},
    };
    for (const auto& c : cases) {
        TestDrive d;
        // A folder under the catalogue's name exists but cannot be read as a file. That must not
        // pass for a missing catalogue, which would show the first run's view and let select or
        // save-current start a new one.
        std::filesystem::create_directory(d.tmp.path() / "B_CONFIG.DAT");
        const Snapshot before = d.files();
        CommandResult r = d.run(c.args);
        EXPECT_EQ(r.status, 1) << c.args[0];
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(d.files(), before);
    }
    // A first run that cannot write its catalogue installs nothing.
    TestDrive d;
    // The hook returns an error number to make a call fail and 0 to let it through. Failing Rename
    // stops the new catalogue at the moment it would get its name, so the check below finds no
    // B_CONFIG.DAT.
    d.host.drive().faults.hook = [](DriveCall call) { return call == DriveCall::Rename ? EROFS : 0; };
    CommandResult r = d.run({"select", "1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "boot-deck: cannot write the catalogue B_CONFIG.DAT\n");
    EXPECT_FALSE(d.tmp.exists("B_CONFIG.DAT"));
}

// Without root files no configuration without files counts as installed;
// one file missing on both sides still matches (a drive without CONFIG.SYS).
TEST(List, MissingFilesOnBothSidesAreNotInstalled) {
    TestDrive d;
    fs::remove(d.tmp.path() / "AUTOEXEC.BAT");
    fs::remove(d.tmp.path() / "CONFIG.SYS");
    EXPECT_EQ(d.run({"list"}).out, "  1   DEFAULT SYSTEM CONFIGURATION\n") << "the first run's view";
    // Both records lack files, and so does the root. Comparing absent with absent would mark both,
    // which the next line rules out.
    d.tmp.write("B_CONFIG.DAT", Record("DEFAULT SYSTEM CONFIGURATION", 1) + Record("NO FILES", 2));
    EXPECT_EQ(d.run({"list"}).out, "  1   DEFAULT SYSTEM CONFIGURATION\n  2   NO FILES\n");
    d.tmp.write("AUTOEXEC.BAT", "ECHO\r\n");
    // Now configuration 2 equals the root in its batch file and both lack the other file, so it is
    // marked. Configuration 1 has no batch file where the root has one, and stays unmarked.
    d.tmp.write("B_AUTO2.bat", "ECHO\r\n");
    EXPECT_EQ(d.run({"list"}).out, "  1   DEFAULT SYSTEM CONFIGURATION\n  2 * NO FILES\n");
}
