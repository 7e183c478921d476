#include "store/kept_pairs.h"

#include "services/file_services.h"
#include "services/library_state.h"
#include "store/config_files.h"

namespace {

// Fills in which files of the pair exist; false when the drive could not be asked.
bool Look(KeptPair& pair) {
    pair.hasBatch = FileExists(pair.batch) != 0;
    if (LastError()) return false;
    pair.hasDriver = FileExists(pair.driver) != 0;
    return LastError() == 0;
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
        if (!taken) return k;
    }
    return 0;
}

std::string KeptPairFiles(const KeptPair& pair) {
    if (pair.hasBatch && pair.hasDriver) return pair.batch + " and " + pair.driver;
    return pair.hasBatch ? pair.batch : pair.driver;
}
