// A CONFIG.SYS divided into blocks by [NAME] lines, as DOS 6 reads one with
// a start-up menu: the menu's choices and settings, and the lines DOS
// carries out for a choice. Pure: lines in, lines out. Every walk is a loop
// over an explicit stack and stops at a limit, so no file makes it deep,
// slow or large.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos_text.h"

struct NumberedLine {
    int number = 0;          // 1-based line of the file
    std::string text;
};
using NumberedLines = std::vector<NumberedLine>;

// The file's lines, numbered from 1.
NumberedLines NumberLines(const std::vector<std::string>& lines);

// The text of a line without its numbers.
std::vector<std::string> LineTexts(const NumberedLines& lines);

struct ConfigBlock {
    std::string name;        // as written between the brackets, blanks cut
    int header = 0;          // the line of its [NAME]
    NumberedLines lines;     // the lines after the header, up to the next one
};

struct BlockFile {
    NumberedLines before;               // the lines before the first header
    std::vector<ConfigBlock> blocks;    // in file order
    std::map<std::string, std::vector<size_t>> byName;   // upper-case name -> its blocks, in order
};

// The block name of a line "[NAME]" (leading blanks allowed; text after the
// ']' is ignored); empty when the line is no block header.
std::string BlockHeaderName(std::string_view line);

BlockFile SplitBlocks(const NumberedLines& lines);

// The file has a block of this name (letter case ignored).
bool HasBlock(const BlockFile& file, std::string_view name);
inline bool HasMenu(const BlockFile& file) { return HasBlock(file, "MENU"); }

// A CONFIG.SYS line as KEY=VALUE: the key in capitals (letters, digits and
// '_' after blanks; a '?' after it, DOS's ask-first mark, is dropped), the
// separator '=' or blanks, then the value. DEVICEHIGH and LOADHIGH switches
// before the '=' are kept at the value's start. Empty key: no directive
// (a blank line, a comment, a header).
struct Directive {
    std::string key;
    std::string value;       // after the '=' (or the blanks), leading blanks cut
    std::string beforeEqual; // the text between the key and the '=' (switches)
};
Directive ParseDirective(std::string_view line);

// The line is a comment or blank: REM, ';', nothing but blanks.
bool IsCommentLine(std::string_view line);

// MENUITEM, SUBMENU, MENUDEFAULT, MENUCOLOR: lines of a menu block only.
bool IsMenuOnlyDirective(std::string_view key);

// A device name DOS cannot take for a block (CON, NUL, COM1, A: ...).
bool IsDeviceName(std::string_view name);

struct MenuChoice {
    std::string block;       // as the MENUITEM line spells it
    std::string text;        // its TEXT, or the block name
    int line = 0;            // the MENUITEM line
};

// A line DOS stops at, or skips: its number (0: the file as a whole).
struct MenuNotice {
    int line = 0;
    std::string message;
    bool error = false;      // DOS prints an error for it ("Error in CONFIG.SYS line n")
};
using MenuFault = MenuNotice;

// What the top [MENU] block sets for every choice.
struct MenuSettings {
    std::string numlock;       // the NUMLOCK line of [MENU] as written, or empty
    std::string color;         // MENUCOLOR's value ("7,1"), or empty
    std::string defaultBlock;  // the item MENUDEFAULT leads to, through submenus
    int seconds = -1;          // the top menu's timeout, -1 for none
};

struct MenuRead {
    std::vector<MenuChoice> choices;     // in the order DOS shows them
    std::vector<MenuNotice> warnings;    // lines DOS skips
    MenuSettings settings;
    bool overLimit = false;              // more choices than asked for: the first maxChoices + 1 kept
};

// DOS shows at most nine items a menu.
constexpr size_t kItemsPerMenu = 9;

// The menu's choices, submenus walked depth first at the place of their
// SUBMENU line, each submenu once. Skipped with a warning, as DOS skips
// them: a MENUITEM or SUBMENU naming a block the file lacks, a device name,
// a menu of more than nine items (DOS offers the first nine), a submenu
// opened again. Refused: no [MENU] block, no choice. Stops at maxChoices + 1
// choices (overLimit).
bool ReadMenu(const BlockFile& file, size_t maxChoices, MenuRead& out, MenuFault& fault);

// The lines DOS carries out when `block` is chosen: from top to bottom, the
// lines before the first header, of every [COMMON] block and of the chosen
// block, each where it stands, INCLUDE=OTHER replaced by OTHER's lines;
// menu-only directives left out. An INCLUDE of a block the file lacks is
// skipped with a warning. Refused: an INCLUDE of a block being included (a
// cycle), more than maxLines lines or kChoiceBytesMax bytes, more than
// kIncludesFollowed INCLUDEs followed; the limit named.
bool ChoiceLines(const BlockFile& file, const std::string& block, size_t maxLines, NumberedLines& out,
                 std::vector<MenuNotice>& warnings, MenuFault& fault);

constexpr size_t kIncludesFollowed = 10000;
constexpr size_t kChoiceBytesMax = 1 << 20;   // bytes of the lines a choice carries out

// Names equal as DOS compares them (ASCII letters folded).
bool SameName(std::string_view a, std::string_view b);
