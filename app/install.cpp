#include "app/install.h"

#include "app/config_files.h"
#include "services/console.h"
#include "services/file_contents.h"
#include "services/file_services.h"

namespace {

// Whether configuration n holds the root pair: true, false, or -1 unreadable.
int HoldsRootPair(int n) {
    const Sameness batch = CompareFiles(BatchFileName(n), kRootBatchFile);
    if (batch == Sameness::Unreadable) return -1;
    if (batch == Sameness::Different) return 0;
    const Sameness driver = CompareFiles(DriverFileName(n), kRootDriverFile);
    if (driver == Sameness::Unreadable) return -1;
    return driver == Sameness::Same;
}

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

bool InstalledConfigurations(const ConfigCatalog& catalog, std::vector<int>& installed) {
    installed.clear();
    for (int n = 1; n <= catalog.count; ++n) {
        const int holds = HoldsRootPair(n);
        if (holds < 0) return false;
        if (holds) installed.push_back(n);
    }
    return true;
}

InstallResult InstallConfiguration(int f) {
    InstallResult result;
    Install(BatchFileName(f), kRootBatchFile, kRootBatchShown, result);
    Install(DriverFileName(f), kRootDriverFile, kRootDriverShown, result);
    return result;
}
