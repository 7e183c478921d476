// Arbitrary FreeDOS pairs (FDCONFIG.SYS, a NUL, the batch file) through the
// import: every line carried out is a line of the file, and an export of
// what was imported is imported back unchanged.
#include <cstdlib>

#include "dos/freedos_menu.h"
#include "tests/support/fuzz_dos_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::vector<std::string>> files = DosFiles(data, size, 2);
    std::vector<FreedosChoice> choices;
    ImportFault fault;
    if (!FreedosChoices(files[0], choices, fault)) return 0;
    if (choices.empty() || choices.size() > 10) std::abort();
    for (const FreedosChoice& c : choices)
        for (const NumberedLine& l : c.driver)
            if (l.number != 0 && (l.number < 1 || static_cast<size_t>(l.number) > files[0].size() ||
                                  files[0][l.number - 1].find(l.text) == std::string::npos))
                std::abort();
    const std::vector<MenuConfig> configs = ImportFreedosMenu(choices, {files[1]});
    MenuPair exported;
    ExportFault exportFault;
    if (!ExportFreedosMenu(configs, 0, -1, exported, exportFault)) return 0;
    // The remarks the export reads stand only where the import puts them.
    for (const auto& file : files)
        for (const std::string& line : file)
            if (line.find("BOOT-DECK") != std::string::npos) return 0;
    std::vector<FreedosChoice> again;
    if (!FreedosChoices(exported.config, again, fault)) std::abort();
    const std::vector<MenuConfig> back = ImportFreedosMenu(again, {exported.autoexec});
    if (back.size() != configs.size()) std::abort();
    for (size_t i = 0; i < back.size(); ++i)
        if (back[i].batch != configs[i].batch || back[i].driver != configs[i].driver || back[i].title != configs[i].title)
            std::abort();
    return 0;
}
