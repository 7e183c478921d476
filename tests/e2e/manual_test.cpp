// The manual page doc/boot-deck.1: mandoc finds no fault in it, and it
// covers every command, option and variable that `boot-deck --help` names.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/e2e/help_commands.h"
#include "tests/e2e/tmux_session.h"

using e2e::RunProcess;

namespace {

const std::string kPage = BOOTDECK_SOURCE_DIR "/doc/boot-deck.1";

// The page as plain text, its blanks and line breaks each one blank, so that
// a synopsis reads the same however the page wraps it.
std::string PageText() {
    const auto r = RunProcess({"mandoc", "-T", "ascii", "-O", "width=1000", kPage}, {}, {});
    std::string text;
    for (size_t i = 0; i < r.out.size(); ++i) {
        if (i + 1 < r.out.size() && r.out[i + 1] == '\b') {
            ++i;   // overstrike: the next character is the one shown
            continue;
        }
        const char c = r.out[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!text.empty() && text.back() != ' ') text += ' ';
        } else {
            text += c;
        }
    }
    return text;
}

}  // namespace

// Errors and warnings fail; of the style notes only "referenced manual not
// found" is let through, which depends on the pages installed on the machine.
TEST(Manual, MandocLintFindsNothing) {
    const auto r = RunProcess({"mandoc", "-T", "lint", kPage}, {}, {});
    std::string other;
    std::istringstream in(r.out + r.err);
    std::string line;
    while (std::getline(in, line))
        if (line.find("referenced manual not found") == std::string::npos &&
            line.find("outdated mandoc.db") == std::string::npos)
            other += line + "\n";
    EXPECT_EQ(other, "");
    EXPECT_LE(r.status, 1) << r.out << r.err;   // 1: style notes only
}

TEST(Manual, NamesEveryCommandOptionAndVariableOfTheHelp) {
    const std::string page = PageText();
    ASSERT_NE(page.find("SYNOPSIS"), std::string::npos) << page;
    const auto commands = e2e::HelpCommands();
    ASSERT_GE(commands.size(), 5u);
    for (const auto& c : commands) {
        // Once in the synopsis, once more at the head of its description.
        EXPECT_NE(page.find("boot-deck [--drive PATH] " + c.synopsis), std::string::npos)
            << "add to the SYNOPSIS of doc/boot-deck.1: boot-deck [--drive PATH] " << c.synopsis;
        const size_t described = page.find(" " + c.synopsis + " ", page.find(" Commands ", page.find("DESCRIPTION")));
        EXPECT_NE(described, std::string::npos) << "add to the Commands list of doc/boot-deck.1: " << c.synopsis;
    }
    for (const auto& option : e2e::HelpOptions())
        EXPECT_NE(page.find(option), std::string::npos) << "doc/boot-deck.1 does not name " << option;
    const auto help = e2e::RunWithoutTerminal({"--help"}, {}, {}).out;
    const std::regex variable("\\b(BOOTDECK_[A-Z]+|NO_COLOR)\\b");
    for (auto it = std::sregex_iterator(help.begin(), help.end(), variable); it != std::sregex_iterator(); ++it)
        EXPECT_NE(page.find(it->str(), page.find("ENVIRONMENT")), std::string::npos)
            << "add to the ENVIRONMENT of doc/boot-deck.1: " << it->str();
}
