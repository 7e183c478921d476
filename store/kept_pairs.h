// The root pairs an install kept: numbered pairs AUTOEXEC.BK1 and
// CONFIG.BK1 up to AUTOEXEC.BK9 and CONFIG.BK9, never overwritten. A FreeDOS
// root pair is kept as AUTOEXEC.BKk (whatever its batch file's name) and
// FDCONFIG.BKk, numbered with the others. A pair
// AUTOEXEC.BDK and CONFIG.BDK that an earlier version kept is pair 1 while
// there is no pair 1 of the new names.
#pragma once

#include <string>
#include <vector>

constexpr int kMostKeptPairs = 9;

struct KeptPair {
    int number = 0;
    std::string batch, driver;          // the file names
    bool hasBatch = false, hasDriver = false;
};

// The pairs on the drive in number order (a pair has one or both files).
// False when the drive could not be asked (LastError tells why).
bool ListKeptPairs(std::vector<KeptPair>& pairs);

// The file names of a new pair numbered k.
KeptPair NewKeptPair(int k, bool freedos = false);

// The lowest number no pair has; 0 when all nine are taken.
int FreeKeptNumber(const std::vector<KeptPair>& pairs);

// "AUTOEXEC.BK1 and CONFIG.BK1" (the files the pair has).
std::string KeptPairFiles(const KeptPair& pair);
