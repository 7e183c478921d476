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

#include "codes/dos_errors.h"

using namespace fat;

namespace {

// What is copied out for a repair: the metadata and the clusters in use.
constexpr uint64_t kRepairCopyLimit = 1ull << 30;
constexpr uint64_t kSector = 512;

// A new file IMAGE.fsck-N.sectors (the first N not taken), never one that
// exists; -1 when none can be made.
int NewBackup(const std::string& image, std::string& name) {
    for (int n = 1; n < 1000; ++n) {
        name = image + ".fsck-" + std::to_string(n) + ".sectors";
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// The 512-byte sectors of the copy's data (what was copied, and what
// fsck.fat wrote) that differ from the file system in the image.
bool ChangedSectors(int copy, int image, uint64_t offset, uint64_t size, std::vector<uint64_t>& out) {
    uint8_t a[kSector], b[kSector];
    for (off_t pos = 0; static_cast<uint64_t>(pos) < size;) {
        const off_t data = ::lseek(copy, pos, SEEK_DATA);
        if (data < 0) return errno == ENXIO;
        off_t hole = ::lseek(copy, data, SEEK_HOLE);
        if (hole < 0) return false;
        hole = std::min<off_t>(hole, static_cast<off_t>(size));
        for (uint64_t at = static_cast<uint64_t>(data) / kSector * kSector; at < static_cast<uint64_t>(hole); at += kSector) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(kSector, size - at));
            if (!preadAll(copy, a, n, at) || !preadAll(image, b, n, offset + at)) return false;
            if (std::memcmp(a, b, n) != 0) out.push_back(at);
        }
        pos = hole;
    }
    return true;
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

}  // namespace

int FatImage::fsck(bool repair, std::string& report) {
    report.clear();
    dropCheck();
    startCheck();
    if (checkOutcome_ == Checked::Pending && checkOutput_ >= 0) finishCheck();
    if (checkOutcome_ == Checked::Clean) {
        report = path_ + ": fsck.fat -n finds the file system clean\n";
        return 0;
    }
    if (checkOutcome_ != Checked::Found) {
        report = path_ + ": not checked: " + (checkWhy_.empty() ? std::string("no outcome") : checkWhy_) + "\n";
        return 2;
    }
    report = checkText_;
    if (!repair) return 1;
    std::string why;
    if (!writable_) why = "the image file is read-only";
    else if (lockedByOther()) why = "another program holds a lock on the image";
    else if (checkStillNamed() != 0) why = refusal_;
    else if (std::string others = checkOpeners_ ? openedByOthers() : ""; !others.empty()) why = openersMessage(path_, others);
    if (!why.empty()) {
        report += path_ + ": not repaired: " + why + "\n";
        return 1;
    }
    if (!repairCopy(fsckProgram(), report)) return 1;
    // What was read before is read again.
    forgetAll();
    folders_.clear();
    dropCheck();
    startCheck();
    if (checkOutcome_ == Checked::Pending && checkOutput_ >= 0) finishCheck();
    if (checkOutcome_ == Checked::Clean) {
        report += path_ + ": fsck.fat -n finds the file system clean now\n";
        return 0;
    }
    report += path_ + ": checked again, fsck.fat -n still finds:\n" + checkText_;
    return 1;
}

bool FatImage::repairCopy(const std::string& fsck, std::string& report) {
    OwnedFd copy(memoryFile("bootdeck-repair"));
    if (copy.get() < 0 || copyForCheck(fd_, where_.offset, where_.size, copy.get(), kRepairCopyLimit) != 0) {
        report += path_ + ": not repaired: its file system could not be copied out for fsck.fat (at most " +
                  std::to_string(kRepairCopyLimit >> 20) + " MiB of it in use)\n";
        return false;
    }
    std::vector<Child> one;
    one.push_back(spawn(fsck, {"fsck.fat", "-a", kChildPath}, copy.get(), -1, false));
    const Run r = finish(one).front();
    if (r.status != 0 && r.status != 1) {
        report += path_ + ": not repaired: fsck.fat -a failed (" +
                  (r.status < 0 ? std::string("it did not end") : "exit status " + std::to_string(r.status)) + ")\n";
        return false;
    }
    std::vector<uint64_t> sectors;
    if (!ChangedSectors(copy.get(), fd_, where_.offset, where_.size, sectors)) {
        report += path_ + ": not repaired: the repaired copy could not be compared\n";
        return false;
    }
    if (sectors.empty()) {
        report += path_ + ": fsck.fat -a changed nothing\n";
        return true;
    }
    // The bytes before, each sector as its byte offset in the image (8
    // bytes, little-endian), its length (4 bytes) and the bytes.
    std::string name;
    OwnedFd backup(NewBackup(path_, name));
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
    if (!kept) {
        if (backup.get() >= 0) ::unlink(name.c_str());
        report += path_ + ": not repaired: the sectors it changes could not be kept in " + name + " (" +
                  std::strerror(errno) + ")\n";
        return false;
    }
    bool written = true;
    for (uint64_t at : sectors)
        written = written && preadAll(copy.get(), buf, kSector, at) && pwriteAll(fd_, buf, kSector, where_.offset + at);
    const int synced = sync();
    for (const std::string& line : lines(r.out))
        if (!line.empty() && line.rfind("fsck.fat ", 0) != 0) report += line + "\n";
    report += path_ + ": " + std::to_string(sectors.size()) + " sectors " + (written && !synced ? "" : "not all ") +
              "written back; their bytes before are in " + name + "\n";
    return written && !synced;
}
