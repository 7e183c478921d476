// Folder listings kept between look-ups, so that a name not found is
// matched without reading its folder again. A listing is checked against
// the folder's stat at every use, and the drive drops it when it changes the
// folder's entries itself.
#include <sys/stat.h>

#include <algorithm>

#include "platform/drive/drive_detail.h"

namespace {

// The coarsest timestamps a host file system keeps (FAT's two seconds): a
// second change within one such step can leave the folder's times as the
// first change set them.
constexpr time_t kCoarsestStep = 2;

// Folders kept at most; the least recently read goes first.
constexpr size_t kMaxFolders = 64;

bool Before(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

bool Same(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool IsZero(const timespec& t) { return t.tv_sec == 0 && t.tv_nsec == 0; }

// The clock the kernel stamps files with.
timespec StampClock() {
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &t);
    return t;
}

bool Unchanged(const FolderListing& l, const struct stat& st) {
    return l.size == st.st_size && l.links == st.st_nlink && Same(l.mtime, st.st_mtim) && Same(l.ctime, st.st_ctim);
}

std::string Folded(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

}  // namespace

const FolderListing* CachedListing(FolderCache& cache, int dir) {
    struct stat st;
    if (::fstat(dir, &st) != 0) return nullptr;
    // Taken before the folder is read: a change made while it is read
    // leaves times at or after this moment.
    const timespec now = StampClock();
    auto& folders = cache.folders;
    auto kept = std::find_if(folders.begin(), folders.end(),
                             [&](const FolderListing& l) { return l.dev == st.st_dev && l.ino == st.st_ino; });
    if (kept != folders.end()) {
        if (Unchanged(*kept, st) && (IsZero(kept->expires) || Before(now, kept->expires))) return &*kept;
        folders.erase(kept);
    }
    if (folders.size() >= kMaxFolders) folders.erase(folders.begin());

    FolderListing l;
    l.dev = st.st_dev;
    l.ino = st.st_ino;
    l.size = st.st_size;
    l.links = st.st_nlink;
    l.mtime = st.st_mtim;
    l.ctime = st.st_ctim;
    l.names = ListFolder(dir);
    l.folded.reserve(l.names.size());
    for (size_t i = 0; i < l.names.size(); ++i) l.folded.emplace_back(Folded(l.names[i]), static_cast<uint32_t>(i));
    std::sort(l.folded.begin(), l.folded.end());

    const timespec changed = Before(st.st_mtim, st.st_ctim) ? st.st_ctim : st.st_mtim;
    if (!Before(changed, now)) {
        // Changed in the clock step it is read in: a further change in that
        // step would leave the times alone, so the listing serves this
        // look-up only.
        l.expires = now;
    } else if (timespec settled{changed.tv_sec + kCoarsestStep, changed.tv_nsec}; Before(now, settled)) {
        // On coarse timestamps a change up to `settled` may leave them
        // alone: read again once that moment has passed.
        l.expires = settled;
    }
    folders.push_back(std::move(l));
    return &folders.back();
}

std::string MatchNoCase(const FolderListing& listing, std::string_view name) {
    const std::string key = Folded(name);
    auto at = std::lower_bound(listing.folded.begin(), listing.folded.end(), key,
                               [](const std::pair<std::string, uint32_t>& e, const std::string& k) { return e.first < k; });
    if (at == listing.folded.end() || at->first != key) return {};
    return listing.names[at->second];
}

void ForgetListing(FolderCache& cache, int dir) {
    struct stat st;
    if (::fstat(dir, &st) != 0) {
        cache.folders.clear();
        return;
    }
    std::erase_if(cache.folders, [&](const FolderListing& l) { return l.dev == st.st_dev && l.ino == st.st_ino; });
}
