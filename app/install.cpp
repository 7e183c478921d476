#include "app/install.h"

#include "app/config_files.h"
#include "services/console.h"
#include "services/file_compare.h"
#include "services/file_services.h"
#include "services/library_state.h"

namespace {

// Whether configuration n holds the root pair: true, false, or -1 unreadable.
int HoldsRootPair(int n) {
    // The driver files are compared only once the batch files match, so a different batch file
    // gives 0 even when a driver file is unreadable. PrefetchConfigurationFiles chooses its files
    // by the same order and has to follow a change here.
    const Sameness batch = CompareFiles(BatchFileName(n), kRootBatchFile);
    if (batch == Sameness::Unreadable) return -1;
    if (batch == Sameness::Different) return 0;
    const Sameness driver = CompareFiles(DriverFileName(n), kRootDriverFile);
    if (driver == Sameness::Unreadable) return -1;
    return driver == Sameness::Same;
}

// Keeps one root file; a missing one takes an older keep of it away, so
// that the kept pair is always one pair. 0 or a LastError value.
int16_t KeepFile(const char* rootName, const char* keptName) {
    if (FileExists(rootName)) return CopyFile(rootName, keptName) == 0 ? 0 : LastError();
    if (LastError() != 0) return LastError();
    if (FileExists(keptName) && DeleteFile(keptName) != 0) return LastError();
    return LastError();
}

// Whether copying `source` over `rootName` changes it: 1, 0 (the source is
// missing, so no copy is made, or it is the same), or -1 unreadable.
int ChangesRootFile(const std::string& source, const char* rootName) {
    if (!FileExists(source)) return LastError() ? -1 : 0;
    const Sameness same = CompareFiles(source, rootName);
    return same == Sameness::Unreadable ? -1 : same == Sameness::Different;
}

// Keeps the root pair if installing configuration f changes it and no
// configuration holds it. 0 or a LastError value.
int16_t KeepUnheldRootPair(const ConfigCatalog& catalog, int f, bool& kept) {
    kept = false;
    if (!FileExists(kRootBatchFile) && !FileExists(kRootDriverFile)) return LastError();
    const int batch = ChangesRootFile(BatchFileName(f), kRootBatchFile);
    const int driver = batch < 0 ? 0 : ChangesRootFile(DriverFileName(f), kRootDriverFile);
    if (batch < 0 || driver < 0) return LastError();
    if (!batch && !driver) return 0;
    for (int n = 1; n <= catalog.count; ++n) {
        const int holds = HoldsRootPair(n);
        if (holds < 0) return LastError();
        if (holds) return 0;
    }
    if (int16_t err = KeepFile(kRootBatchFile, kKeptBatchFile)) return err;
    if (int16_t err = KeepFile(kRootDriverFile, kKeptDriverFile)) return err;
    kept = true;
    return 0;
}

// The separator is the one that `joined` in InstallWholePair searches for; the two must change
// together.
void AddName(std::string& names, const char* name) {
    if (!names.empty()) names += ", ";
    names += name;
}

void Install(const std::string& source, const char* rootFile, const char* shownName, InstallResult& result) {
    if (CopyFile(source, rootFile) == -1) {
        ConsoleBeep();
        AddName(result.notReplaced, shownName);
    } else {
        AddName(result.replaced, shownName);
    }
}

}  // namespace

int FirstWithTitle(const ConfigCatalog& catalog, const std::string& title) {
    for (int n = 1; n <= catalog.count; ++n)
        if (catalog.slots[n].titleText() == title) return n;
    return 0;
}

int InstalledConfigurations(const ConfigCatalog& catalog, std::vector<int>& installed) {
    installed.clear();
    for (int n = 1; n <= catalog.count; ++n) {
        const int holds = HoldsRootPair(n);
        if (holds < 0) return n;
        if (holds) installed.push_back(n);
    }
    return 0;
}

bool KeptPairExists() { return FileExists(kKeptBatchFile) || FileExists(kKeptDriverFile); }

InstallResult InstallConfiguration(const ConfigCatalog& catalog, int f) {
    InstallResult result;
    result.keepError = KeepUnheldRootPair(catalog, f, result.kept);
    if (result.keepError) {
        ConsoleBeep();
        return result;
    }
    Install(BatchFileName(f), kRootBatchFile, kRootBatchShown, result);
    Install(DriverFileName(f), kRootDriverFile, kRootDriverShown, result);
    result.installed = true;
    return result;
}
