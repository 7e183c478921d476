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
    int line = 0;            // the line of its driver file
    std::string message;
};

// Labels that two sections share in their first 8 characters are renamed
// (in the sections after the first, whose GOTO %VAR% lines may need their own
// names) and every renamed occurrence is noted so that the import restores
// it. defaultNumber 0: no MENUDEFAULT; timeout -1: none. Refused: a driver
// file line that DOS would take as a block header. `clashes` names labels
// that two sections with GOTO %VAR% lines keep.
bool ExportMenu(const std::vector<MenuConfig>& configs, int defaultNumber, int timeout, MenuPair& out,
                ExportFault& fault, std::vector<std::string>& clashes);

// The export's first AUTOEXEC.BAT line, by which the import knows it.
extern const char* const kMenuBatchMark;

struct ImportFault {
    int line = 0;            // 0: the file as a whole
    std::string message;
};

// One configuration per menu choice in menu order: the title is the item's
// text cut to 40 characters; the driver file the lines DOS carries out for
// the choice; the batch file the AUTOEXEC.BAT behind "@SET CONFIG=BLOCK",
// or, for an export's pair, the choice's section as it was exported.
// Lines DOS skips are named in `warnings`. Refused: more than maxChoices
// choices (none is built), a choice of more than kImportedLinesMax lines.
constexpr size_t kImportedLinesMax = 1000;
bool ImportMenu(const MenuPair& menu, size_t maxChoices, std::vector<MenuConfig>& configs,
                std::vector<MenuNotice>& warnings, ImportFault& fault);
