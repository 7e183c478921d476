/*
 * Builds the store's file names and decides which names belong to the program. Numbered names are
 * built in one spelling but matched in any letter case, with the number limited by kMaxConfigs or
 * kMostKeptPairs. ProgramFileName adds the journal and the old menu pair to what JournalMayName
 * accepts, so a name added to the latter counts for both. The two root-name tests compare
 * upper-case text exactly, so a caller has to fold the name first.
 */
#include "store/config_files.h"

#include <cctype>

#include "store/catalog.h"
#include "store/kept_pairs.h"

std::string BatchFileName(int n) { return "B_AUTO" + std::to_string(n) + ".bat"; }
std::string DriverFileName(int n) { return "B_conf" + std::to_string(n) + ".sys"; }

RootPair FreedosRootPair(const std::string& batch) {
    return {batch, kFreedosDriverFile, batch, kFreedosDriverFile, true};
}

std::vector<std::string> InstallFilePatterns() {
    return {kCatalogFile, "B_AUTO*.BAT", "B_CONF*.SYS", kRootBatchShown, kRootDriverShown, kPreviousFile};
}

namespace {

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// "HEAD" + a number from 1 to `most` without leading zeros + "TAIL".
bool NumberedName(std::string_view name, std::string_view head, std::string_view tail, int most) {
    // The `<=` leaves at least one character between head and tail, so digits.front() below has
    // something to read.
    if (name.size() <= head.size() + tail.size() || !SameName(name.substr(0, head.size()), head) ||
        !SameName(name.substr(name.size() - tail.size()), tail))
        return false;
    const std::string_view digits = name.substr(head.size(), name.size() - head.size() - tail.size());
    // Refusing a leading 0 also refuses the number 0: "B_AUTO07.BAT" and "B_AUTO0.BAT" both fail.
    // Two digits at most keep n below 100.
    if (digits.size() > 2 || digits.front() == '0') return false;
    int n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    return n <= most;
}

}  // namespace

bool ProgramFileName(std::string_view name) {
    for (const char* own : kOldMenuPairFiles)
        if (SameName(name, own)) return true;
    if (SameName(name, kJournalFile)) return true;
    return JournalMayName(name);
}

bool JournalMayName(std::string_view name) {
    for (const char* own : {kCatalogFile, kPreviousFile, kRootBatchShown, kRootDriverShown, kFreedosDriverFile,
                            kKeptBatchFile, kKeptDriverFile})
        if (SameName(name, own)) return true;
    return NumberedName(name, "B_AUTO", ".BAT", kMaxConfigs) || NumberedName(name, "B_CONF", ".SYS", kMaxConfigs) ||
           NumberedName(name, "AUTOEXEC.BK", "", kMostKeptPairs) || NumberedName(name, "CONFIG.BK", "", kMostKeptPairs) ||
           NumberedName(name, "FDCONFIG.BK", "", kMostKeptPairs);
}

bool IsRootDriverName(std::string_view n) { return n == kRootDriverShown || n == kFreedosDriverFile; }

bool IsRootBatchName(std::string_view n) {
    // 5 to 12 characters leave a base of 1 to 8 before ".BAT", from "A.BAT" to "ABCDEFGH.BAT"; a
    // second dot fails the character test below.
    if (n.size() < 5 || n.size() > 12 || n.substr(n.size() - 4) != ".BAT") return false;
    const std::string_view base = n.substr(0, n.size() - 4);
    for (char c : base)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              std::string_view("_-~!#$%&@^(){}'`").find(c) != std::string_view::npos))
            return false;
    return true;
}
