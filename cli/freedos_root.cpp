/*
 * Works out which root files FreeDOS would use for a given driver file. The driver file's lines
 * are read, each menu choice in them is followed to the batch file its shell runs, and the one
 * name they agree on makes the pair. Failures are explained in the caller's CommandResult, except
 * through FreedosRootOf, which reports only success or failure.
 */
#include "cli/freedos_root.h"

#include "cli/command_support.h"
#include "dos/dos_menu.h"
#include "dos/freedos_menu.h"
#include "services/cp437_text.h"
#include "services/file_services.h"

bool FreedosBatchOf(const std::vector<std::string>& driver, const std::string& shown, std::string& name,
                    CommandResult& r) {
    std::string digits = FreedosChoiceDigits(driver);
    // With no choices found, the loop must still run once to get a path, so 1 is used.
    if (digits.empty()) digits.push_back('1');
    std::string path;
    for (const char d : digits) {
        const std::string p = ShellBatchPath(FreedosChoiceLines(driver, d));
        // Paths that differ only in case count as the same batch file.
        if (!path.empty() && UpperAscii(p) != UpperAscii(path)) {
            Refuse(r, Cp437ToUtf8(shown + ": the choices run different batch files (" + path + ", " + p +
                                  "); FreeDOS's root pair has one"));
            return false;
        }
        path = p;
    }
    if (RootBatchName(path, name)) return true;
    Refuse(r, Cp437ToUtf8(shown + ": the shell runs " + path + ", which is not in the root of drive C:"));
    return false;
}

void NoteFreedosRoot(CommandResult& r, const char* what) {
    if (!FileExists(kFreedosDriverFile)) return;
    r.err += std::string("boot-deck: the root holds FDCONFIG.SYS: FreeDOS reads it and not the CONFIG.SYS ") + what +
             " (--freedos works on FDCONFIG.SYS)\n";
}

bool FreedosRootPairOf(const std::string& driverFile, RootPair& root, CommandResult& r) {
    std::vector<std::string> driver;
    bool missing = false;
    std::string batch;
    if (!DriveTextLines(driverFile, driver, missing, r) || !FreedosBatchOf(driver, DiskSpelling(driverFile), batch, r))
        return false;
    root = FreedosRootPair(batch);
    return true;
}

bool FreedosRootOf(int n, RootPair& root) {
    CommandResult ignored;
    return FreedosRootPairOf(DriverFileName(n), root, ignored);
}
