// Arbitrary pairs (CONFIG.SYS, a NUL, AUTOEXEC.BAT) through the boot check,
// on a drive where a name exists when its length is even: every finding
// names a line of its file.
#include <cstdlib>

#include "dos/boot_check.h"
#include "tests/support/fuzz_dos_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::vector<std::string>> files = DosFiles(data, size, 2);
    const DriveProbe probe{[](const std::string& p) { return p.size() % 2 == 0; },
                           [](const std::string& p) { return p.size() % 3 == 0; }};
    for (const Finding& f : CheckDriverFile("CONFIG.SYS", files[0], probe))
        if (f.line < 0 || static_cast<size_t>(f.line) > files[0].size()) std::abort();
    for (const Finding& f : CheckBatchFile("AUTOEXEC.BAT", files[1], probe))
        if (f.line < 1 || static_cast<size_t>(f.line) > files[1].size()) std::abort();
    return 0;
}
