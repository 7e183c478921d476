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
    for (const Finding& f : CheckPair({"CONFIG.SYS", files[0], 0}, {"AUTOEXEC.BAT", files[1], 0}, probe)) {
        const size_t lines = (f.file == "CONFIG.SYS" ? files[0] : files[1]).size();
        if (f.line < 0 || static_cast<size_t>(f.line) > lines) std::abort();
    }
    return 0;
}
