// A CONFIG.SYS divided into blocks by [NAME] lines, as DOS 6 reads one with
// a start-up menu: the menu's choices, and the lines DOS carries out for a
// choice. Pure: lines in, lines out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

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
};

// The block name of a line "[NAME]" (leading blanks allowed; text after the
// ']' is ignored); empty when the line is no block header.
std::string BlockHeaderName(std::string_view line);

BlockFile SplitBlocks(const NumberedLines& lines);

// The file has a [MENU] block (letter case ignored).
bool HasMenu(const BlockFile& file);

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

struct MenuChoice {
    std::string block;       // as the MENUITEM line spells it
    std::string text;        // its TEXT, or the block name
    int line = 0;            // the MENUITEM line
};

struct MenuFault {
    int line = 0;            // 0: the file as a whole
    std::string message;
};

// The menu's choices in the order DOS shows them, submenus walked depth
// first at the place of their SUBMENU line. Refused: no [MENU] block, no
// choice, a MENUITEM or SUBMENU naming a missing block, a submenu inside
// itself.
bool MenuChoices(const BlockFile& file, std::vector<MenuChoice>& choices, MenuFault& fault);

// The lines DOS carries out when `block` is chosen: from top to bottom, the
// lines before the first header, of every [COMMON] block and of the chosen
// block, each where it stands, INCLUDE=OTHER replaced by OTHER's lines;
// menu directives (MENUITEM, SUBMENU, MENUDEFAULT, MENUCOLOR, NUMLOCK) left
// out. Refused: an INCLUDE of a missing block or of itself, directly or
// through others.
bool ChoiceLines(const BlockFile& file, const std::string& block, NumberedLines& out, MenuFault& fault);

// Letter case folded as DOS folds names (ASCII letters).
std::string UpperAscii(std::string_view text);
bool SameName(std::string_view a, std::string_view b);
