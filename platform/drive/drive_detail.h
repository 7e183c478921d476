// Shared by the drive layer's sources: DOS name matching, the names in a
// host folder, and the listings kept between look-ups.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Letter case aside (ASCII letters only, as DOS folds them).
inline bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
        if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

inline bool HasWildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// The file at `path` opened with `flags` (O_CLOEXEC, O_NOCTTY added)
// without waiting for a lease another program holds to be broken: tried
// again for a fifth of a second, then -1 with errno EWOULDBLOCK.
int OpenWithinLease(const std::string& path, int flags);
// flock, waiting up to `seconds` for other holders: 0 or the errno.
int FlockWithin(int fd, int op, double seconds);
// A drive's writer: an abstract socket named by the file or folder open as
// `fd`, bound by one process at a time and let go when it ends however it
// ends. -1 (errno EADDRINUSE) when another writer has it.
int BindWriter(int fd);

// The names in the folder open as `dir` (without "." and ".."), sorted;
// none when it cannot be read.
std::vector<std::string> ListFolder(int dir);

// A folder's names as read at one moment, and what the folder looked like
// then: a listing serves as long as the folder's identity, size and times
// are unchanged (and, after a recent change, until `expires`).
struct FolderListing {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    nlink_t links = 0;
    timespec mtime{};
    timespec ctime{};
    timespec expires{};                 // zero: no end
    std::vector<std::string> names;     // sorted
    // Each name with ASCII letters in lower case and its index in `names`,
    // sorted: the first of equal folded names is the least spelling.
    std::vector<std::pair<std::string, uint32_t>> folded;
};

// The listings of the folders looked into, the last read last.
struct FolderCache {
    std::vector<FolderListing> folders;
};

// The listing of the folder open as `dir`: the kept one while the folder is
// unchanged, else read now (no names when it cannot be read); null when the
// folder cannot be looked at. Valid until the cache is used again.
const FolderListing* CachedListing(FolderCache& cache, int dir);
// The least name in `listing` equal to `name` letter case aside, or empty.
std::string MatchNoCase(const FolderListing& listing, std::string_view name);
// Drops the listing of the folder open as `dir`, whose entries the drive
// has just changed (all listings when `dir` cannot be told).
void ForgetListing(FolderCache& cache, int dir);
