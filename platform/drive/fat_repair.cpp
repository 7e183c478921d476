// FatImage's fsck on request: the file system checked now, and repaired by
// fsck.fat -a on a copy, the sectors it changed written back in place once
// their original bytes are kept in a new file beside the image.
#include "platform/drive/fat_image.h"
#include "platform/drive/fat_image_detail.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "codes/dos_errors.h"

using namespace fat;

namespace {

constexpr uint64_t kSector = 512;

// A sector of the copy that holds data, and a fingerprint of its bytes.
struct Sector {
    uint64_t at;
    uint64_t sum[2];
};

void Fingerprint(const uint8_t* p, size_t n, uint64_t (&sum)[2]) {
    uint64_t a = 0xcbf29ce484222325ull, b = 0x9e3779b97f4a7c15ull;
    for (size_t i = 0; i < n; ++i) {
        a = (a ^ p[i]) * 0x100000001b3ull;
        b = (b + p[i] + 1) * 0xff51afd7ed558ccdull;
        b ^= b >> 29;
    }
    sum[0] = a;
    sum[1] = b;
}

// Calls `each(at, bytes, n)` for every 512-byte sector of `fd`'s first
// `size` bytes that holds data (holes read as zeros and are passed over).
template <typename Each>
bool EachDataSector(int fd, uint64_t size, Each each) {
    uint8_t buf[kSector];
    for (off_t pos = 0; static_cast<uint64_t>(pos) < size;) {
        const off_t data = ::lseek(fd, pos, SEEK_DATA);
        if (data < 0) return errno == ENXIO;
        off_t hole = ::lseek(fd, data, SEEK_HOLE);
        if (hole < 0) return false;
        hole = std::min<off_t>(hole, static_cast<off_t>(size));
        for (uint64_t at = static_cast<uint64_t>(data) / kSector * kSector; at < static_cast<uint64_t>(hole);
             at += kSector) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(kSector, size - at));
            if (!preadAll(fd, buf, n, at)) return false;
            each(at, buf, n);
        }
        pos = hole;
    }
    return true;
}

// The sectors fsck.fat changed in the copy: those whose fingerprint moved,
// and those it wrote where the copy had a hole. Sectors the copy took
// whole from the image compare against what it took, not against the
// image, so the zeros beside a copied run are never taken for a change.
bool ChangedSectors(int copy, uint64_t size, const std::vector<Sector>& before, std::vector<uint64_t>& out) {
    size_t next = 0;
    return EachDataSector(copy, size, [&](uint64_t at, const uint8_t* p, size_t n) {
        while (next < before.size() && before[next].at < at) ++next;
        if (next < before.size() && before[next].at == at) {
            uint64_t sum[2];
            Fingerprint(p, n, sum);
            if (sum[0] != before[next].sum[0] || sum[1] != before[next].sum[1]) out.push_back(at);
            return;
        }
        for (size_t i = 0; i < n; ++i)
            if (p[i]) {
                out.push_back(at);
                return;
            }
    });
}

bool WriteAll(int fd, const void* data, size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t got = ::write(fd, p, n);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

// A file of no name yet in `folder` (or one of a temporary name there,
// in `temp`, where the host has no unnamed files); -1 with errno.
int UnnamedFile(const std::string& folder, const std::string& stem, std::string& temp) {
    temp.clear();
    int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
    temp = stem + ".fsck-" + std::to_string(::getpid()) + ".tmp";
    return ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
}

// Gives the written and flushed file `fd` the first free name
// IMAGE.fsck-N.sectors; never one that exists. Its name, or empty with errno.
std::string NameNewFile(int fd, const std::string& temp, const std::string& stem) {
    const std::string from = temp.empty() ? "/proc/self/fd/" + std::to_string(fd) : temp;
    std::string name;
    for (int n = 1; n < 10000; ++n) {
        name = stem + ".fsck-" + std::to_string(n) + ".sectors";
        if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, name.c_str(), temp.empty() ? AT_SYMLINK_FOLLOW : 0) == 0) break;
        if (errno != EEXIST) return {};
        name.clear();
    }
    if (!temp.empty()) ::unlink(temp.c_str());
    if (name.empty()) errno = EEXIST;
    return name;
}

}  // namespace

int FatImage::fsck(bool repair, std::string& report) {
    report.clear();
    dropCheck();
    startCheck(true);
    if (checkOutcome_ == Checked::Pending && checkOutput_ >= 0) finishCheck();
    if (checkOutcome_ == Checked::Clean) {
        report = shownName() + ": fsck.fat -n finds the file system clean\n";
        return 0;
    }
    if (checkOutcome_ != Checked::Found) {
        report = shownName() + ": not checked: " + (checkWhy_.empty() ? std::string("no outcome") : checkWhy_) + "\n";
        return 2;
    }
    report = checkText_;
    if (!repair) {
        report += shownName() + ": damaged; " + repairHint() + " repairs it\n";
        return 1;
    }
    const bool lost = findings_.lostClusters > 0;
    std::string why;
    if (!writable_) why = "the image file is read-only";
    else if (lockedByOther()) why = "another program holds a lock on the image";
    else if (beginWrite() != 0) why = "another boot-deck is reading it";
    else if (checkStillNamed() != 0) why = refusal_;
    else if (std::string others = checkOpeners_ ? openedByOthers() : ""; !others.empty()) why = openersMessage(path_, others);
    else if (reserveBlocks() != 0) why = refusal_;
    if (!why.empty()) {
        report += shownName() + ": not repaired: " + why + "\n";
        return 1;
    }
    const bool repaired = repairCopy(fsckProgram(), report);
    // What was read before is read again.
    forgetAll();
    folders_.clear();
    if (!repaired) return 1;
    if (lost)
        report += shownName() + ": the lost clusters are kept as files FSCKnnnn.REC in the root folder; "
                                "deleting them frees their room\n";
    dropCheck();
    startCheck(true);
    if (checkOutcome_ == Checked::Pending && checkOutput_ >= 0) finishCheck();
    if (checkOutcome_ == Checked::Clean) {
        report += shownName() + ": fsck.fat -n finds the file system clean now\n";
        return 0;
    }
    report += shownName() + ": checked again, fsck.fat -n still finds:\n" + checkText_;
    return 1;
}

bool FatImage::repairCopy(const std::string& fsck, std::string& report) {
    auto fail = [&](const std::string& why) {
        report += shownName() + ": not repaired: " + why + "\n";
        return false;
    };
    OwnedFd copy(memoryFile("bootdeck-repair"));
    if (copy.get() < 0 || copyForCheck(fd_, where_.offset, where_.size, copy.get(), kAskedCopyLimit) != 0)
        return fail("its file system could not be copied out for fsck.fat (at most " +
                    std::to_string(kAskedCopyLimit >> 20) + " MiB of it in use)");
    std::vector<Sector> before;
    if (!EachDataSector(copy.get(), where_.size, [&](uint64_t at, const uint8_t* p, size_t n) {
            before.push_back({at, {}});
            Fingerprint(p, n, before.back().sum);
        }))
        return fail("its copy could not be read");
    std::vector<Child> one;
    one.push_back(spawn(fsck, {"fsck.fat", "-a", kChildPath}, copy.get(), -1, false));
    const Run r = finish(one).front();
    if (r.status != 0 && r.status != 1)
        return fail("fsck.fat -a failed (" +
                    (r.status < 0 ? std::string("it crashed or did not end") : "exit status " + std::to_string(r.status)) +
                    ")");
    std::vector<uint64_t> sectors;
    if (!ChangedSectors(copy.get(), where_.size, before, sectors)) return fail("the repaired copy could not be read");
    if (sectors.empty()) {
        report += shownName() + ": fsck.fat -a changed nothing\n";
        return true;
    }
    // The bytes before, each sector as its byte offset in the image (8
    // bytes, little-endian), its length (4 bytes) and the bytes.
    const std::string folder = std::filesystem::path(path_).parent_path().string();
    std::string temp;
    OwnedFd backup(UnnamedFile(folder.empty() ? "." : folder, path_, temp));
    const std::string head = "BOOT-DECK: sectors of " + path_ + " before fsck --repair; each: offset (u64 LE), "
                             "length (u32 LE), bytes\n";
    bool kept = backup.get() >= 0 && WriteAll(backup.get(), head.data(), head.size());
    uint8_t buf[kSector];
    for (uint64_t at : sectors) {
        const uint64_t where = where_.offset + at;
        uint8_t rec[12];
        for (int i = 0; i < 8; ++i) rec[i] = static_cast<uint8_t>(where >> (8 * i));
        for (int i = 0; i < 4; ++i) rec[8 + i] = static_cast<uint8_t>(kSector >> (8 * i));
        kept = kept && preadAll(fd_, buf, kSector, where) && WriteAll(backup.get(), rec, sizeof rec) &&
               WriteAll(backup.get(), buf, kSector);
    }
    kept = kept && ::fsync(backup.get()) == 0;
    const std::string name = kept ? NameNewFile(backup.get(), temp, path_) : "";
    if (name.empty()) {
        const std::string error = std::strerror(errno);
        if (!temp.empty()) ::unlink(temp.c_str());
        return fail("the bytes of the sectors it changes could not be kept in a new file beside it (" + error + ")");
    }
    if (OwnedFd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dir.get() >= 0)
        ::fsync(dir.get());
    bool written = true;
    for (uint64_t at : sectors)
        written = written && preadAll(copy.get(), buf, kSector, at) && pwriteAll(fd_, buf, kSector, where_.offset + at);
    noteOwnChanges();
    const int synced = sync();
    const std::string count = std::to_string(sectors.size()) + (sectors.size() == 1 ? " sector" : " sectors");
    report += shownName() + ": repaired as fsck.fat -a repairs it: " + count + (written && !synced ? "" : ", not all,") +
              " written back; the bytes they held before are kept in " + name + "\n";
    return written && !synced;
}
