// Configurations to and from one menu CONFIG.SYS and its AUTOEXEC.BAT: the
// export writes a [MENU] block and one block per configuration, and an
// AUTOEXEC.BAT that jumps to the chosen configuration's section by
// GOTO %CONFIG%; the import makes one configuration per menu choice, and
// gives an export's configurations back line for line. Pure.
#pragma once

#include <string>
#include <vector>

#include "dos/dos_menu.h"

// One configuration: its number, its title (code page 437, trailing blanks
// cut) and the lines of its two files.
struct MenuConfig {
    int number = 0;
    std::string title;
    std::vector<std::string> batch;
    std::vector<std::string> driver;
};

struct MenuPair {
    std::vector<std::string> config;     // CONFIG.SYS
    std::vector<std::string> autoexec;   // AUTOEXEC.BAT
};

struct ExportFault {
    int number = 0;          // the configuration
    int line = 0;            // the line of its driver file (0: none)
    std::string message;
    bool inBatch = false;    // the line is its batch file's
};

// The configurations as one menu pair. The export's block names (which are
// also its section labels, CONFIGn where they are free) and its end label
// share their first 8 characters with no label or jump of any section;
// a label that two sections share is renamed (in the sections after its
// owner: the first whose GOTO %VAR% lines may need it, else the first), with
// its GOTOs, and every renamed occurrence is noted so that the import
// restores it. GOTO %CONFIG% after the section's own SET CONFIG= is a jump
// to that label. When CONFIG is empty (CONFIG.SYS not read as a menu) the
// batch file goes to the default's section, else the first. A first
// NUMLOCK line that every driver file shares, and the import's remarks on
// the menu's colour and default, are also the menu's own lines.
// defaultNumber 0: no MENUDEFAULT (but the remark's); timeout -1: none.
// A configuration whose driver file is a menu itself is left out, named in
// `notes`. Refused: a driver file line that would act in the menu (a block
// header, INCLUDE, a menu-only directive), a GOTO %CONFIG% before CONFIG is
// set, a label two sections keep because both jump by GOTO %VAR%.
bool ExportMenu(const std::vector<MenuConfig>& configs, int defaultNumber, int timeout, MenuPair& out,
                ExportFault& fault, std::vector<std::string>& notes);

// The remarks by which a configuration's driver file keeps the settings of
// the menu it came from: "REM BOOT-DECK MENUCOLOR=7,1", and in the default
// choice's "REM BOOT-DECK MENUDEFAULT" or "REM BOOT-DECK MENUDEFAULT,10".
extern const char* const kMenuColorMark;
extern const char* const kMenuDefaultMark;

// The export's first AUTOEXEC.BAT line, by which the import knows it.
extern const char* const kMenuBatchMark;

struct ImportFault {
    int line = 0;            // 0: the file as a whole
    std::string message;
};

// One configuration per menu choice in menu order: the title is the item's
// text cut to 40 characters, control characters as blanks (the block name
// when nothing is left); the driver file the lines DOS carries out for
// the choice, after the menu's own settings (its NUMLOCK line, and the
// remarks above on its colour and default; an export's blocks hold them); the batch file the AUTOEXEC.BAT behind "@SET CONFIG=BLOCK",
// or, for an export's pair, the choice's section as it was exported.
// Lines DOS skips are named in `warnings`. Refused: more than maxChoices
// choices (none is built), a choice of more than kImportedLinesMax lines,
// choices of more than kImportedBytesMax bytes in all.
// splitBatch: each batch file holds only the lines that can run for its
// choice (see LinesThatRun), still behind "@SET CONFIG=BLOCK".
constexpr size_t kImportedLinesMax = 1000;
constexpr size_t kImportedBytesMax = 4 << 20;   // over all choices
bool ImportMenu(const MenuPair& menu, size_t maxChoices, std::vector<MenuConfig>& configs,
                std::vector<MenuNotice>& warnings, ImportFault& fault, bool splitBatch = false);
