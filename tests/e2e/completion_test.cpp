// The bash completion completion/boot-deck, sourced in bash after the
// bash-completion package's functions, asked for the candidates of partial
// command lines as bash asks when Tab is pressed.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/help_commands.h"
#include "tests/e2e/tmux_session.h"
#include "tests/support/fat_fixture.h"
#include "tests/support/temp_dir.h"

using e2e::RunProcess;
using e2e::RunWithoutTerminal;
using Words = std::vector<std::string>;

namespace {

// Checks completion on two levels. Candidates runs this script in a non-interactive bash, where it
// fills the COMP_ variables by hand, calls the completion function and prints COMPREPLY one entry
// per line; one test compares those lists with a table over the drives CompletionDrives prepares,
// another with the options the program's help names. The last test presses Tab in a terminal
// session instead, so that readline's word splitting, quoting and insertion take part, which the
// script bypasses.
const char* const kAsk =
    "source /usr/share/bash-completion/bash_completion\n"
    "source \"$COMPLETION\"\n"
    "COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); COMP_LINE=\"$*\"; COMP_POINT=${#COMP_LINE}\n"
    "_boot_deck \"$1\" \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD-1]}\"\n"
    "printf '%s\\n' \"${COMPREPLY[@]}\"\n";

// The candidates, sorted, for the words after the program's name (the last
// one is the word being completed).
Words Candidates(const Words& words, const std::filesystem::path& cwd) {
    // With bash -c the argument after the script becomes $0, so the second "bash" only fills that
    // place and the program is $1, hence COMP_WORDS[0]. For the words help, se there are three
    // arguments: COMP_CWORD is 2, the current word is "se" and the previous one "help". The cursor
    // counts as standing at the end of the line.
    Words argv{"bash", "-c", kAsk, "bash", BOOTDECK_BINARY};
    argv.insert(argv.end(), words.begin(), words.end());
    const auto r = RunProcess(argv, {{"COMPLETION", BOOTDECK_SOURCE_DIR "/completion/boot-deck"}}, cwd);
    Words out;
    std::istringstream in(r.out);
    std::string line;
    // For an empty COMPREPLY printf still prints one bare newline; without this test "no
    // candidates" would come back as one empty candidate.
    while (std::getline(in, line))
        if (!line.empty()) out.push_back(line);
    // Byte order, so names starting with dashes come before the commands; expected lists must be
    // written in that order. Duplicates stay in and would fail a comparison.
    std::sort(out.begin(), out.end());
    return out;
}

// A drive folder with two configurations and a kept pair, and an image with
// the two configurations, in a folder that also holds two host files.
struct CompletionDrives {
    TempDir tmp;
    // Uses tmp, as image does, so tmp must stay declared before both.
    std::string folder = (tmp.path() / "c").string();
    FatImageFile image = MakeFatImage(tmp.path() / "dos.img", FatKinds()[0]);
    CompletionDrives() {
        tmp.write("c/AUTOEXEC.BAT", "@ECHO OFF\r\n");
        tmp.write("c/CONFIG.SYS", "FILES=30\r\n");
        image.put("AUTOEXEC.BAT", "@ECHO OFF\r\n");
        tmp.write("games.bat", "REM games\n");
        tmp.write("games.sys", "FILES=40\n");
        // On both drives the root files count as configuration 1, so the added one becomes number
        // 2, which kNumbers relies on.
        for (const std::string& drive : {folder, image.path.string()}) {
            auto r = RunWithoutTerminal({"--drive", drive, "add", "--title", "Games (EMS, no drivers)", "--autoexec",
                                         "games.bat", "--config", "games.sys"},
                                        {}, tmp.path());
            // EXPECT, since googletest's ASSERT macros return from the function and cannot be used
            // in a constructor.
            EXPECT_EQ(r.status, 0) << r.err;
        }
        // Root files that no configuration holds are kept by the next select.
        tmp.write("c/AUTOEXEC.BAT", "@ECHO ON\r\n");
        // Installing configuration 1 over the changed AUTOEXEC.BAT makes kept pair 1, the "1" that
        // the drop-kept and --from-kept cases expect. The image gets no such pair.
        EXPECT_EQ(RunWithoutTerminal({"--drive", folder, "select", "1"}, {}, tmp.path()).status, 0);
    }
};

// The form listed when several numbers fit: number, two spaces, title. A single match is the bare
// number, as in the "show", "2" case, because bash would insert the whole candidate into the line.
const std::string kNumbers[] = {"1  DEFAULT SYSTEM CONFIGURATION", "2  Games (EMS, no drivers)"};

}  // namespace

TEST(Completion, CandidatesForPartialLines) {
    CompletionDrives d;
    const std::string img = d.image.path.string();
    // The last word is the one being completed, and "" stands for Tab after a space. Options that
    // no longer fit drop out: after select 2 neither --previous nor --title is offered. Titles
    // follow the quoting already typed: G gives backslashes, "G a double-quoted title, 'DEF a
    // single-quoted one.
    struct Case {
        Words words;
        Words expected;
    } cases[] = {
        {{""},
         {"--drive", "--help", "--version", "add", "check", "copy", "current", "diff", "drop-kept", "edit", "export-menu",
          "fsck", "help", "import-menu", "list", "move", "remove", "rename", "save-current",
          "select", "set", "show"}},
        {{"s"}, {"save-current", "select", "set", "show"}},
        {{"help", "se"}, {"select", "set"}},
        {{"--drive", "c", "set", "2", "--charset", "WINDOWS-125"},
         {"WINDOWS-1250", "WINDOWS-1251", "WINDOWS-1252", "WINDOWS-1253", "WINDOWS-1254", "WINDOWS-1255",
          "WINDOWS-1256", "WINDOWS-1257", "WINDOWS-1258"}},
        {{"--drive", "ga"}, {"games.bat", "games.sys"}},
        {{"--drive", "c"}, {"c"}},
        {{"--drive", "c", "sel"}, {"select"}},
        {{"--drive", "c", "--"}, {}},
        {{"--drive", "c", "list", ""}, {"--json", "--kept"}},
        {{"--drive", "c", "select", ""}, {kNumbers[0], kNumbers[1]}},
        {{"--drive", img, "show", ""}, {kNumbers[0], kNumbers[1]}},
        {{"--drive", "c", "show", "2"}, {"2"}},
        {{"select", "--drive", "c", ""}, {kNumbers[0], kNumbers[1]}},
        {{"select", "--drive", "c", "--"}, {"--dry-run", "--freedos", "--previous", "--restart", "--strict", "--title"}},
        {{"show", "--drive", "ga"}, {"games.bat", "games.sys"}},
        {{"--drive", "c", "drop-kept", ""}, {"1"}},
        {{"--drive", "c", "save-current", "--title", "x", "--from-kept", ""}, {"1"}},
        {{"--drive", "c", "save-current", "--from-kept", "1", "--"}, {"--freedos", "--title"}},
        {{"--drive", "c", "select", "--"}, {"--dry-run", "--freedos", "--previous", "--restart", "--strict", "--title"}},
        {{"--drive", "c", "select", "2", "--"}, {"--dry-run", "--freedos", "--restart", "--strict"}},
        {{"--drive", "c", "select", "--previous", "--"}, {"--dry-run", "--freedos", "--restart", "--strict"}},
        {{"--drive", "c", "select", "--title", "G"}, {"Games\\ \\(EMS\\,\\ no\\ drivers\\)"}},
        {{"--drive", img, "select", "--title", "\"G"}, {"\"Games (EMS, no drivers)\""}},
        {{"--drive", "c", "select", "--title", "'DEF"}, {"'DEFAULT SYSTEM CONFIGURATION'"}},
        {{"--drive", "c", "select", "--title", "X"}, {}},
        {{"--drive", "c", "show", "1", "--raw", "--"}, {"--autoexec", "--config"}},
        {{"--drive", "c", "add", "--title", "New", "--"}, {"--autoexec", "--charset", "--config", "--cp437"}},
        {{"--drive", "c", "diff", "2", ""}, {kNumbers[0], kNumbers[1]}},
        {{"--drive", "c", "move", "2", "1", ""}, {}},
        {{"--drive", "c", "set", "2", "--"}, {"--autoexec", "--charset", "--config", "--cp437", "--title"}},
        {{"--drive", "c", "set", "2", "--config", "games.s"}, {"games.sys"}},
        {{"--drive", "c", "add", "--autoexec", "games.b"}, {"games.bat"}},
        {{"--drive", "c", "save-current", "--title", "x", ""}, {"--freedos", "--from-kept"}},
        {{"--drive", "missing", "select", ""}, {}},
        {{"--drive", "c", "frobnicate", ""}, {}},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& w : c.words) line += " " + w;
        // Run in the fixture's folder, where the relative names "c" and "ga" of the table resolve.
        EXPECT_EQ(Candidates(c.words, d.tmp.path()), c.expected) << "boot-deck" << line;
    }
}

// Each command of the help is offered, and so is each of its options.
TEST(Completion, OffersEveryCommandAndOptionOfTheHelp) {
    TempDir drive;
    const Words commands = Candidates({""}, drive.path());
    for (const auto& c : e2e::HelpCommands()) {
        EXPECT_NE(std::find(commands.begin(), commands.end(), c.name), commands.end())
            << "completion/boot-deck does not offer " << c.name;
        // Asked straight after the command name, with no number or other option given, since those
        // can take options out of the offer.
        const Words options = Candidates({c.name, "--"}, drive.path());
        // Steps two characters past each match, so the same dashes are not found again.
        for (size_t at = c.synopsis.find("--"); at != std::string::npos; at = c.synopsis.find("--", at + 2)) {
            // Cuts at the first space, bracket or bar: in "[--title T]" the option starts at 1 and
            // ends at 8, giving "--title". With none of these left, the huge count makes substr
            // run to the end.
            const std::string option = c.synopsis.substr(at, c.synopsis.find_first_of(" ]|", at) - at);
            EXPECT_NE(std::find(options.begin(), options.end(), option), options.end())
                << "completion/boot-deck does not offer " << option << " after " << c.name;
        }
    }
}

// Tab in an interactive bash, where a ':' breaks words: a title with one
// completes in place when two titles share the text before it, and the
// numbers are listed with their titles.
TEST(Completion, InteractiveBashCompletesTitlesWithAColon) {
    TempDir tmp;
    tmp.write("c/AUTOEXEC.BAT", "@ECHO OFF\r\n");
    tmp.write("a.bat", "REM a\n");
    tmp.write("a.sys", "FILES=40\n");
    // Added in this order, the titles become configurations 2 and 3, after the default one.
    for (const std::string title : {"Games: EMS", "Games: no EMS"}) {
        const auto r = RunWithoutTerminal({"--drive", "c", "add", "--title", title, "--autoexec", "a.bat", "--config",
                                           "a.sys"},
                                          {}, tmp.path());
        ASSERT_EQ(r.status, 0) << r.err;
    }
    const std::string bin = std::filesystem::path(BOOTDECK_BINARY).parent_path().string();
    // The fixed prompt gives the test a text to wait for, and the PATH entry lets the typed line
    // use the bare name boot-deck.
    tmp.write("rc", "PS1='$ '\nPATH='" + bin + "':$PATH\nsource /usr/share/bash-completion/bash_completion\n"
                    "source '" BOOTDECK_SOURCE_DIR "/completion/boot-deck'\n");
    e2e::TmuxSession::Options o;
    o.drive = tmp.path();
    o.driveFromEnv = false;
    // --rcfile replaces the user's ~/.bashrc, whose prompt or key bindings could change what the
    // screen shows.
    o.shellSetup = "exec bash --noprofile --rcfile " + (tmp.path() / "rc").string() + " -i";
    e2e::TmuxSession s(o);
    ASSERT_TRUE(s.waitForText("$ ")) << s.dump();
    s.type("boot-deck --drive c select --title Ga");
    s.keys({"Tab"});
    // Both titles fit "Ga", so Tab inserts only their common part, with the space escaped, and
    // leaves the word open.
    ASSERT_TRUE(s.waitForRow(1, "--title Games:\\ ")) << s.dump();
    s.type("E");
    s.keys({"Tab"});
    // "E" leaves one title. Readline now replaces only the text after the colon, so a candidate
    // repeating "Games:" would double it here. The trailing space shows that the completion was
    // taken as final.
    EXPECT_TRUE(s.waitForRow(1, "$ boot-deck --drive c select --title Games:\\ EMS ")) << s.dump();

    s.keys({"C-u"});
    s.type("boot-deck --drive c select --title \"Games: n");
    s.keys({"Tab"});
    // Inside an open double quote the spaces stay unescaped, and the closing quote is added.
    EXPECT_TRUE(s.waitForRow(1, "--title \"Games: no EMS\" ")) << s.dump();

    s.keys({"C-u"});
    s.type("boot-deck --drive c show ");
    // The three candidates share no first character, so the first Tab inserts nothing and the
    // second prints the list.
    s.keys({"Tab", "Tab"});
    EXPECT_TRUE(s.waitForText("2  Games: EMS")) << s.dump();
    EXPECT_TRUE(s.waitForText("3  Games: no EMS")) << s.dump();
    EXPECT_TRUE(s.waitForText("1  DEFAULT SYSTEM CONFIGURATION")) << s.dump();
}
