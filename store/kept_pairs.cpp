#include "store/kept_pairs.h"

#include "codes/dos_errors.h"
#include "services/file_services.h"
#include "services/library_state.h"
#include "store/config_files.h"

namespace {

// Whether a regular file of that name is there; a link out of the drive
// counts as none, as a dangling one, a folder or a device does. False in
// `asked` when the drive could not be asked.
bool Has(const std::string& name, bool& asked) {
    const bool there = FileExists(name) != 0;
    if (LastError() == dos::kPathNotFound) SetLastError(0);
    asked = LastError() == 0;
    return there;
}

// Fills in which files of the pair exist; false when the drive could not be asked.
bool Look(KeptPair& pair) {
    bool asked = true;
    pair.hasBatch = Has(pair.batch, asked);
    if (!asked) return false;
    pair.hasDriver = Has(pair.driver, asked);
    return asked;
}

}  // namespace

KeptPair NewKeptPair(int k, bool freedos) {
    KeptPair pair;
    pair.number = k;
    pair.batch = "AUTOEXEC.BK" + std::to_string(k);
    pair.driver = (freedos ? "FDCONFIG.BK" : "CONFIG.BK") + std::to_string(k);
    return pair;
}

bool ListKeptPairs(std::vector<KeptPair>& pairs) {
    pairs.clear();
    for (int k = 1; k <= kMostKeptPairs; ++k) {
        KeptPair pair = NewKeptPair(k);
        if (!Look(pair)) return false;
        if (!pair.hasDriver) {
            KeptPair freedos = NewKeptPair(k, true);
            if (!Look(freedos)) return false;
            if (freedos.hasDriver) pair = freedos;
        }
        if (k == 1 && !pair.hasBatch && !pair.hasDriver) {
            pair.batch = kKeptBatchFile;
            pair.driver = kKeptDriverFile;
            if (!Look(pair)) return false;
        }
        if (pair.hasBatch || pair.hasDriver) pairs.push_back(pair);
    }
    return true;
}

int FreeKeptNumber(const std::vector<KeptPair>& pairs) {
    for (int k = 1; k <= kMostKeptPairs; ++k) {
        bool taken = false;
        for (const KeptPair& p : pairs) taken = taken || p.number == k;
        // A number whose names something else holds (a folder, a device, a
        // link) is passed over too.
        const KeptPair pair = NewKeptPair(k);
        if (!taken && !NameTaken(pair.batch) && !NameTaken(pair.driver)) return k;
    }
    return 0;
}

std::string KeptPairFiles(const KeptPair& pair) {
    if (pair.hasBatch && pair.hasDriver) return pair.batch + " and " + pair.driver;
    return pair.hasBatch ? pair.batch : pair.driver;
}
