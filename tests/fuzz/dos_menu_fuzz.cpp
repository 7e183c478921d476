// Arbitrary CONFIG.SYS files through the menu reader: the walks end within
// their limits and every line carried out is a line of the file.
#include <cstdlib>

#include "dos/dos_menu.h"
#include "tests/support/fuzz_dos_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> lines = DosFiles(data, size, 1)[0];
    const BlockFile file = SplitBlocks(NumberLines(lines));
    MenuRead read;
    MenuFault fault;
    if (!ReadMenu(file, 50, read, fault)) return 0;
    if (read.choices.empty() || read.choices.size() > 51) std::abort();
    for (const MenuChoice& c : read.choices) {
        if (c.line < 1 || static_cast<size_t>(c.line) > lines.size()) std::abort();
        NumberedLines carried;
        std::vector<MenuNotice> warnings;
        if (!ChoiceLines(file, c.block, 1000, carried, warnings, fault)) continue;
        if (carried.size() > 1000) std::abort();
        for (const NumberedLine& l : carried)
            if (l.number < 1 || static_cast<size_t>(l.number) > lines.size() || lines[l.number - 1] != l.text)
                std::abort();
    }
    return 0;
}
