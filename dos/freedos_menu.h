// FreeDOS's start-up menu: an FDCONFIG.SYS whose lines start with the
// choice digits they belong to ("1?DEVICE=...", "23?DOS=HIGH"), MENU lines
// shown as they stand, MENUDEFAULT=n[,seconds] and MENUCOLOR. CONFIG then
// holds the chosen digit. Configurations to and from one such FDCONFIG.SYS
// and its batch file, as menu_exchange does for DOS 6's blocks. Pure.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dos/dos_menu.h"
#include "dos/menu_exchange.h"

// A line without its choice prefix: `digits` as written ("" for a line
// every choice carries out), `text` the rest.
struct ChoiceLine {
    std::string digits;
    std::string text;
};
ChoiceLine SplitChoicePrefix(std::string_view line);

// A line's directive as FreeDOS reads it: a '!' (never ask) or '?' (ask)
// before the name is dropped, as ParseDirective drops the '?' after it.
Directive FreedosDirective(std::string_view text);

// MENU, MENUDEFAULT and MENUCOLOR: the menu's own lines.
bool IsFreedosMenuLine(std::string_view text);

// The choices the file offers, in the order 1 to 9 then 0: a digit other
// than 0 when some line's prefix names it, 0 when a prefix or a MENU line
// names it.
std::string FreedosChoiceDigits(const std::vector<std::string>& lines);

// The lines FreeDOS carries out for `digit`, prefixes removed, the menu's
// own lines left out.
NumberedLines FreedosChoiceLines(const std::vector<std::string>& lines, char digit);

// The choice's title: the text after the digit and its separator (" - ",
// ". ", ") ", ": ") on the first MENU line that names it; else "Choice n".
std::string FreedosTitle(const std::vector<std::string>& lines, char digit);

// The batch file the shell of these lines runs: the /P= of the last
// SHELL= or SHELLHIGH= line, "AUTOEXEC.BAT" without one (or without /P=).
std::string ShellBatchPath(const NumberedLines& carried);

// The root file name of a batch path ("C:\FDAUTO.BAT" -> "FDAUTO.BAT");
// false when the path leads out of drive C:'s root.
bool RootBatchName(const std::string& path, std::string& name);

struct FreedosChoice {
    char digit = '1';
    std::string title;
    NumberedLines driver;    // the lines of FDCONFIG.SYS carried out
};

// The file's choices. Refused: no choice, or a file that mixes DOS 6's
// [blocks] with choice prefixes (the line named).
bool FreedosChoices(const std::vector<std::string>& lines, std::vector<FreedosChoice>& choices, ImportFault& fault);

// One configuration per choice: the driver file the choice's lines (the
// menu's settings kept as remarks the export reads); the batch file
// `batches[i]` behind "@SET CONFIG=n", or, for an export's batch file, the
// choice's section as it was exported.
std::vector<MenuConfig> ImportFreedosMenu(const std::vector<FreedosChoice>& choices,
                                          const std::vector<std::vector<std::string>>& batches);

// The configurations (at most ten: digits 1 to 9, the tenth 0) as one
// FDCONFIG.SYS and one batch file that jumps on %CONFIG%. Lines that every
// configuration carries stand without a prefix. defaultNumber 0 and
// timeout -1: the settings the configurations' remarks keep, if any.
// Refused: more than ten, a driver line with a choice prefix of its own,
// a menu line or a [block] header, a label clash left over.
bool ExportFreedosMenu(const std::vector<MenuConfig>& configs, int defaultNumber, int timeout, MenuPair& out,
                       ExportFault& fault);

// The export's first batch file line, by which the import knows it.
extern const char* const kFreedosBatchMark;

// The choice digit of the i-th configuration of an export.
char FreedosDigit(size_t index);
