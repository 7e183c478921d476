// Arbitrary menu pairs (CONFIG.SYS, a NUL, AUTOEXEC.BAT) through the import:
// at most the choices asked for, and an export of what was imported is
// imported back unchanged.
#include <cstdlib>

#include "dos/menu_exchange.h"
#include "tests/support/fuzz_dos_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::vector<std::string>> files = DosFiles(data, size, 2);
    const MenuPair menu{files[0], files[1]};
    std::vector<MenuConfig> configs;
    std::vector<MenuNotice> warnings;
    ImportFault fault;
    if (!ImportMenu(menu, 20, configs, warnings, fault)) return 0;
    if (configs.empty() || configs.size() > 20) std::abort();
    for (MenuConfig& c : configs) c.number += 1;
    MenuPair exported;
    ExportFault exportFault;
    std::vector<std::string> clashes;
    if (!ExportMenu(configs, 0, -1, exported, exportFault, clashes) || !clashes.empty()) return 0;
    std::vector<MenuConfig> back;
    if (!ImportMenu(exported, 20, back, warnings, fault)) std::abort();
    if (back.size() != configs.size()) std::abort();
    for (size_t i = 0; i < back.size(); ++i)
        if (back[i].batch != configs[i].batch || back[i].driver != configs[i].driver) std::abort();
    return 0;
}
