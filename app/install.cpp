#include "app/install.h"

#include "app/config_files.h"

#include "services/file_contents.h"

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

}  // namespace

bool InstalledConfigurations(const ConfigCatalog& catalog, std::vector<int>& installed) {
    installed.clear();
    for (int n = 1; n <= catalog.count; ++n) {
        const int holds = HoldsRootPair(n);
        if (holds < 0) return false;
        if (holds) installed.push_back(n);
    }
    return true;
}
