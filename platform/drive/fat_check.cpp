// FatImage's checks before a write: the file system (fsck.fat), the
// programs that hold the image, the path that names it, room on the host.
#include "platform/drive/fat_image.h"
#include "platform/drive/fat_image_detail.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "codes/dos_errors.h"
#include "platform/drive/host_errors.h"

using namespace fat;

namespace {

// The most data of a partition copied out for fsck.fat before a write.
constexpr uint64_t kFsckCopyLimit = 64ull << 20;

// The value of cluster `c`'s entry in a FAT; a cluster past the table's
// end counts as in use.
uint32_t fatEntry(const std::vector<uint8_t>& fat, int bits, uint64_t c) {
    const uint64_t at = bits == 12 ? c * 3 / 2 : c * static_cast<uint64_t>(bits / 8);
    if (at + (bits == 32 ? 4 : 2) > fat.size()) return 1;
    const uint8_t* p = fat.data() + at;
    if (bits == 32) return (p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24) & 0x0FFFFFFF;
    const uint32_t v = p[0] | p[1] << 8;
    return bits == 16 ? v : c % 2 ? v >> 4 : v & 0xFFF;
}


// The command name of process `pid` ("self" for this one); empty when unknown.
std::string commandName(const char* pid) {
    std::string name;
    if (FILE* comm = std::fopen((std::string("/proc/") + pid + "/comm").c_str(), "re")) {
        char buf[64] = {};
        if (std::fgets(buf, sizeof buf, comm)) name = buf;
        std::fclose(comm);
    }
    while (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
}

}  // namespace

namespace fat {

std::string fsckProgram() {
    std::string fsck = findProgram("fsck.fat");
    for (const char* at : {"/usr/sbin/fsck.fat", "/sbin/fsck.fat"})
        if (fsck.empty() && ::access(at, X_OK) == 0) fsck = at;
    return fsck;
}

bool preadAll(int fd, uint8_t* buf, size_t n, uint64_t at) {
    for (size_t done = 0; done < n;) {
        ssize_t got = ::pread(fd, buf + done, n - done, static_cast<off_t>(at + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

bool pwriteAll(int fd, const uint8_t* buf, size_t n, uint64_t at) {
    for (size_t done = 0; done < n;) {
        ssize_t got = ::pwrite(fd, buf + done, n - done, static_cast<off_t>(at + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

// What fsck.fat -n reads of the file system of `size` bytes at `offset`
// of `from`, copied to the start of `to` (the rest a hole): the boot
// area, the FATs and the fixed root folder, and every cluster the first
// FAT marks as not free. A free cluster's contents play no part in the
// check: folders and files live in clusters in use, and an entry that
// names a free one is a fault the copied FAT and folders show. At most
// `limit` bytes: 0 when copied, 1 when there is more, -1 when it cannot.
int copyForCheck(int from, uint64_t offset, uint64_t size, int to, uint64_t limit) {
    uint8_t boot[512];
    FatLayout fs;
    if (!preadAll(from, boot, sizeof boot, offset) || !ReadFatLayout(boot, fs)) return -1;
    if (::ftruncate(to, static_cast<off_t>(size)) != 0) return -1;
    bool over = false;   // more than `limit`
    std::vector<uint8_t> buf;
    uint64_t copied = 0;
    auto copy = [&](uint64_t at, uint64_t n) {
        n = at >= size ? 0 : std::min(n, size - at);
        if ((copied += n) > limit) {
            over = true;
            return false;
        }
        // In the kernel where it can, through a buffer where it cannot.
        if (::lseek(to, static_cast<off_t>(at), SEEK_SET) == static_cast<off_t>(at)) {
            off_t from_at = static_cast<off_t>(offset + at);
            uint64_t sent = 0;
            while (sent < n) {
                ssize_t got = ::sendfile(to, from, &from_at, static_cast<size_t>(n - sent));
                if (got < 0 && errno == EINTR) continue;
                if (got <= 0) break;
                sent += static_cast<uint64_t>(got);
            }
            at += sent;
            n -= sent;
        }
        for (uint64_t done = 0; done < n;) {
            const size_t part = static_cast<size_t>(std::min<uint64_t>(n - done, 1 << 20));
            buf.resize(std::max(buf.size(), part));
            if (!preadAll(from, buf.data(), part, offset + at + done) || !pwriteAll(to, buf.data(), part, at + done))
                return false;
            done += part;
        }
        return true;
    };
    if (!copy(0, fs.dataStart())) return over ? 1 : -1;
    std::vector<uint8_t> fat(static_cast<size_t>(fs.fatSectors) * fs.bytesPerSector);
    if (!preadAll(to, fat.data(), fat.size(), static_cast<uint64_t>(fs.reservedSectors) * fs.bytesPerSector))
        return over ? 1 : -1;
    // Runs of clusters in use, each copied at once; a block of 128 free
    // clusters is passed over in one comparison.
    const uint64_t last = fs.clusters + 2;
    constexpr uint64_t kBlock = 128;
    static const uint8_t zeros[kBlock * 4] = {};
    const size_t blockBytes = kBlock * static_cast<size_t>(fs.bits) / 8;
    for (uint64_t c = 2; c < last;) {
        if (c % kBlock == 0) {
            const uint64_t at = c / kBlock * blockBytes;
            if (at + blockBytes <= fat.size() && std::memcmp(fat.data() + at, zeros, blockBytes) == 0) {
                c += kBlock;
                continue;
            }
        }
        if (fatEntry(fat, fs.bits, c) == 0) {
            ++c;
            continue;
        }
        uint64_t end = c + 1;
        while (end < last && fatEntry(fat, fs.bits, end) != 0) ++end;
        if (!copy(fs.dataStart() + (c - 2) * fs.clusterBytes(), (end - c) * fs.clusterBytes())) return over ? 1 : -1;
        c = end;
    }
    return 0;
}

}  // namespace fat

int FatImage::writeCheck() {
    if (!writable_) return dos::kWriteProtected;
    if (leftoverError_) return leftoverError_;
    if (lockedByOther()) return dos::kSharingViolation;
    if (int err = beginWrite()) {
        refusal_ = path_ + ": another boot-deck is reading it; try again";
        return err;
    }
    if (int err = checkStillNamed()) return err;
    // The check first: one running on the image itself has it open.
    if (int err = checkFileSystem()) return err;
    if (checkOpeners_) {
        std::string others = openedByOthers();
        if (!others.empty()) {
            refusal_ = openersMessage(path_, others);
            return dos::kSharingViolation;
        }
    }
    if (int err = reserveBlocks()) return err;
    return 0;
}

// fsck.fat -n, once before the first write of a run: mtools reports success
// on a damaged image (files cross-linked, a bad chain) for files it did not
// store, so such an image is only read. It may start as soon as the image
// is open (startCheck), beside the reads, since nothing writes before it
// ends. Without fsck.fat, or for a partition with more data than is worth
// copying for it, the read-back of each written file is the check.
void FatImage::startCheck(bool asked) {
    if (checked_) return;
    checked_ = true;
    checkOutcome_ = Checked::Pending;
    const std::string fsck = fsckProgram();
    auto outcome = [&](Checked c, std::string why) {
        checkOutcome_ = c;
        checkWhy_ = std::move(why);
    };
    if (fsck.empty()) return outcome(Checked::Skipped, "fsck.fat is not installed (the dosfstools package)");
    // fsck.fat reads a file system from the start of a file, and gets a
    // copy of the parts it reads: a partition's starts later, and a check
    // that outlives a killed run then holds neither the image nor its lock.
    // A file system at the file's start too big to copy is given whole.
    const uint64_t limit = asked ? kAskedCopyLimit : kFsckCopyLimit;
    OwnedFd copy(memoryFile("bootdeck-fsck"));
    int given = copy.get();
    const int copied = given < 0 ? -1 : copyForCheck(fd_, where_.offset, where_.size, given, limit);
    if (copied < 0) return outcome(Checked::Failed, "its file system could not be copied out for fsck.fat");
    if (copied > 0) {
        if (where_.offset != 0)
            return outcome(Checked::Skipped, "its file system holds more than the " + std::to_string(limit >> 20) +
                                                 " MiB copied out for fsck.fat");
        given = fd_;
    }
    checkOutput_ = memoryFile("bootdeck-fsck-output");
    if (checkOutput_ < 0) return outcome(Checked::Failed, std::string("fsck.fat could not be started: ") + std::strerror(errno));
    check_ = spawn(fsck, {"fsck.fat", "-n", kChildPath}, given, checkOutput_, given == fd_);
}

void FatImage::dropCheck() {
    if (check_.pid >= 0) {
        ::kill(-check_.pid, SIGKILL);
        int status = 0;
        while (::waitpid(check_.pid, &status, 0) < 0 && errno == EINTR) {}
    }
    check_ = {};
    if (checkOutput_ >= 0) ::close(checkOutput_);
    checkOutput_ = -1;
    checked_ = false;
    checkOutcome_ = Checked::Pending;
}

void FatImage::finishCheck() {
    std::vector<Child> one = {check_};
    check_ = {};
    Run r = finish(one).front();
    char buf[4096];
    for (off_t at = 0;;) {
        ssize_t n = ::pread(checkOutput_, buf, sizeof buf, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        r.out.append(buf, static_cast<size_t>(n));
        at += n;
    }
    ::close(checkOutput_);
    checkOutput_ = -1;
    // fsck.fat names the file it was given.
    for (size_t at = 0; (at = r.out.find(kChildPath, at)) != std::string::npos; at += shownName().size())
        r.out.replace(at, std::strlen(kChildPath), shownName());
    findings_ = {};
    if (r.status == 0) {
        checkOutcome_ = Checked::Clean;
    } else if (r.status == 1) {
        findings_ = ReadFsckOutput(r.out);
        checkOutcome_ = Checked::Found;
        checkText_.clear();
        for (const std::string& line : lines(r.out))
            if (!line.empty() && line.rfind("fsck.fat ", 0) != 0 && line != "Leaving filesystem unchanged.")
                checkText_ += line + "\n";
    } else {
        checkOutcome_ = Checked::Failed;
        checkWhy_ = r.err.find("ended after") != std::string::npos ? "fsck.fat did not end within " +
                                                                         std::to_string(callSeconds) + " s"
                    : r.status < 0 ? "fsck.fat crashed"
                                   : "fsck.fat refused to check it (exit status " + std::to_string(r.status) + ")";
    }
}

int FatImage::forgetFreeCount() {
    uint8_t boot[512], info[512];
    if (!preadAll(fd_, boot, sizeof boot, where_.offset)) return dos::kGeneralFailure;
    const uint64_t at = where_.offset + static_cast<uint64_t>(boot[48] | boot[49] << 8) * (boot[11] | boot[12] << 8);
    if (!preadAll(fd_, info, sizeof info, at)) return dos::kGeneralFailure;
    if (std::memcmp(info, "RRaA", 4) != 0 || std::memcmp(info + 484, "rrAa", 4) != 0) return 0;
    static const uint8_t unknown[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    const bool written = pwriteAll(fd_, unknown, sizeof unknown, at + 488);
    noteOwnChanges();
    return written ? sync() : dos::kWriteFault;
}

void FatImage::noteOnce(const std::string& line) {
    if (std::find(notices_.begin(), notices_.end(), line) == notices_.end()) notices_.push_back(line);
}

std::string FatImage::shownName() const {
    return path_ + (where_.partition ? "@" + std::to_string(where_.partition) : "");
}

std::string FatImage::repairHint() const {
    return repairCommand ? repairCommand(shownName()) : "fsck.fat -a on " + shownName();
}

int FatImage::checkFileSystem(bool recovering) {
    startCheck();
    if (checkOutcome_ == Checked::Pending && checkOutput_ >= 0) finishCheck();
    switch (checkOutcome_) {
    case Checked::Clean:
        return 0;
    case Checked::Skipped:
        noteOnce(path_ + ": not checked for damage before writing: " + checkWhy_);
        return 0;
    case Checked::Pending:
    case Checked::Failed:
        refusal_ = path_ + ": the file system could not be checked (" +
                   (checkWhy_.empty() ? std::string("no outcome") : checkWhy_) +
                   "), so nothing is written to it (reading works); try again, or check it with " + repairHint();
        return dos::kWriteProtectedDisk;
    case Checked::Found:
        break;
    }
    const FsckFindings& f = findings_;
    if (f.other.empty() && (recovering || (!f.fatsDiffer && !f.staging))) {
        // mtools believes a FAT32 free count: one said to be unknown it counts.
        if (f.freeCount && where_.fatBits == 32 && forgetFreeCount() != 0) {
            refusal_ = path_ + ": its wrong free-cluster count could not be cleared, so nothing is written to it";
            return dos::kWriteProtectedDisk;
        }
        if (f.lostClusters)
            noteOnce(shownName() + ": " +
                     (f.lostClusters == 1 ? std::string("1 cluster is lost")
                                          : std::to_string(f.lostClusters) + " clusters are lost") +
                     " (in use but part of no file, as DOS programs leave them); to reclaim them run " +
                     repairHint() + ", then delete the FSCKnnnn.REC files it makes");
        else if (f.freeCount)
            noteOnce(shownName() + ": the free-cluster count is wrong; " + repairHint() + " mends it");
        return 0;
    }
    std::string what = f.other;
    if (what.empty()) what = f.fatsDiffer ? "the two FAT copies differ" : "files in its staging folder are damaged";
    refusal_ = path_ + ": fsck.fat -n finds the file system damaged (" + what +
               "), so nothing is written to it (reading works); " + repairHint() + " repairs it";
    return dos::kWriteProtectedDisk;
}

namespace {

bool StagingPath(std::string_view s) {
    for (std::string_view dir : {"/BD~NEW.$$$", "/BD~DONE.$$$"})
        if (s.substr(0, dir.size()) == dir && (s.size() == dir.size() || s[dir.size()] == '/')) return true;
    return false;
}

// Every path a finding names ("/NAME", after a space or at its start) lies
// in a staging folder.
bool OnlyStaging(const std::vector<std::string>& block) {
    bool any = false;
    for (const std::string& line : block) {
        std::string_view t = line;
        while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
        for (size_t at = 0; (at = t.find('/', at)) != std::string_view::npos; ++at) {
            if (at != 0 && t[at - 1] != ' ') continue;
            if (!StagingPath(t.substr(at))) return false;
            any = true;
        }
    }
    return any;
}

}  // namespace

FsckFindings ReadFsckOutput(std::string_view output) {
    FsckFindings f;
    // A finding is a line at the margin and the indented lines below it.
    std::vector<std::vector<std::string>> blocks;
    for (const std::string& line : lines(std::string(output))) {
        if (line.empty()) continue;
        // "/A  and" at the margin: the other file of a pair follows there.
        const bool pairGoesOn = !blocks.empty() && blocks.back().back().size() > 4 &&
                                blocks.back().back().compare(blocks.back().back().size() - 4, 4, " and") == 0;
        if ((line[0] == ' ' || pairGoesOn) && !blocks.empty()) {
            blocks.back().push_back(line);
            continue;
        }
        if (line.rfind("fsck.fat ", 0) == 0 || line == "Leaving filesystem unchanged." ||
            line.find(" files, ") != std::string::npos || line.rfind("Checking ", 0) == 0)
            continue;
        blocks.push_back({line});
    }
    for (const auto& block : blocks) {
        const std::string& head = block.front();
        unsigned long long n = 0;
        if (std::sscanf(head.c_str(), "Reclaimed %llu unused cluster", &n) == 1) {
            f.lostClusters += n;
        } else if (head.rfind("Free cluster summary", 0) == 0) {
            f.freeCount = true;
        } else if (head.rfind("FATs differ but appear to be intact", 0) == 0) {
            f.fatsDiffer = true;
        } else if (OnlyStaging(block)) {
            f.staging = true;
        } else if (f.other.size() < 60) {
            for (const std::string& line : block) f.other += (f.other.empty() ? "" : " ") + trimRight(trimLeft(line));
        }
    }
    return f;
}

// A write lease is granted only while no other open of the file exists.
// Should one come in the moment it is held, the lease's break signal is
// one whose default is to be ignored.
bool FatImage::openedOnlyHere() const {
    if (::fcntl(fd_, F_SETSIG, SIGURG) != 0) return false;
    const bool alone = ::fcntl(fd_, F_SETLEASE, F_WRLCK) == 0;
    if (alone) ::fcntl(fd_, F_SETLEASE, F_UNLCK);
    ::fcntl(fd_, F_SETSIG, 0);
    return alone;
}

std::string FatImage::openedByOthers() const {
    if (openedOnlyHere()) return {};
    struct stat mine;
    if (::fstat(fd_, &mine) != 0) return {};
    const pid_t self = ::getpid();
    const std::string selfName = commandName("self");
    std::string out;
    DIR* procs = ::opendir("/proc");
    if (!procs) return {};
    while (dirent* p = ::readdir(procs)) {
        char* end = nullptr;
        long pid = std::strtol(p->d_name, &end, 10);
        if (pid <= 0 || *end != '\0' || pid == self) continue;
        const std::string fdDir = std::string("/proc/") + p->d_name + "/fd";
        DIR* fds = ::opendir(fdDir.c_str());
        if (!fds) continue;   // another user's, or gone
        bool holds = false;
        while (dirent* f = ::readdir(fds)) {
            if (f->d_name[0] == '.') continue;
            struct stat st;
            if (::stat((fdDir + "/" + f->d_name).c_str(), &st) == 0 && st.st_dev == mine.st_dev &&
                st.st_ino == mine.st_ino) {
                holds = true;
                break;
            }
        }
        ::closedir(fds);
        if (!holds) continue;
        // Another boot-deck is kept apart by the drive lock; one that opens
        // the image only to find it locked is no reason to refuse.
        std::string name = commandName(p->d_name);
        if (name == selfName) continue;
        out += (out.empty() ? "" : ", ") + (name.empty() ? std::string("?") : name) + " (pid " + p->d_name + ")";
    }
    ::closedir(procs);
    return out;
}

// The image's path must still name the file opened: one renamed, replaced
// or reached through a link re-pointed since is not what the user named.
// And the file must hold what was read of it: one another program wrote
// (another image copied over it) changed since this program last did.
int FatImage::checkStillNamed() {
    struct stat now, opened;
    if (::fstat(fd_, &opened) != 0) return DosErrorFromErrno(errno);
    if (::stat(path_.c_str(), &now) != 0 || now.st_dev != opened.st_dev || now.st_ino != opened.st_ino) {
        refusal_ = path_ + " no longer names the image opened at the start (it was renamed, replaced or its "
                   "link re-pointed); nothing more is written to either, start again";
        return dos::kInvalidDiskChange;
    }
    lookForOtherChanges();
    if (!changedElsewhere_) return 0;
    refusal_ = path_ + " was changed by another program while this one had it open (another image copied over "
               "it, perhaps); nothing more is written to it, start again";
    return dos::kInvalidDiskChange;
}

bool FatImage::asLastSeen() const {
    struct stat now;
    return ::fstat(fd_, &now) == 0 && now.st_size == stamp_.st_size && now.st_mtim.tv_sec == stamp_.st_mtim.tv_sec &&
           now.st_mtim.tv_nsec == stamp_.st_mtim.tv_nsec && now.st_ctim.tv_sec == stamp_.st_ctim.tv_sec &&
           now.st_ctim.tv_nsec == stamp_.st_ctim.tv_nsec;
}

void FatImage::noteOwnChanges() const { ::fstat(fd_, &stamp_); }

void FatImage::lookForOtherChanges() const { changedElsewhere_ = changedElsewhere_ || !asLastSeen(); }

// A sparse image on a full host file system would take a failed write in
// the middle of its FAT or folders: every block of the file system is made
// to exist before the first write, or nothing is written.
int FatImage::reserveBlocks() {
    if (reserved_) return 0;
    int rc;
    do rc = ::fallocate(fd_, 0, static_cast<off_t>(where_.offset), static_cast<off_t>(where_.size));
    while (rc != 0 && errno == EINTR);
    if (reserveErrno) {
        rc = -1;
        errno = reserveErrno;
    }
    // A host file system that cannot reserve is written as before.
    if (rc != 0 && errno != EOPNOTSUPP && errno != ENOSYS) {
        refusal_ = path_ + ": no room on the host file system for the image's " + std::to_string(where_.size) +
                   " bytes, which it needs before it is written (" + std::strerror(errno) + ")";
        return DosErrorFromErrno(errno);
    }
    reserved_ = true;
    noteOwnChanges();
    return 0;
}

bool FatImage::lockedByOther() const {
    struct flock fl{};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    if (::fcntl(fd_, F_OFD_GETLK, &fl) != 0) return false;
    return fl.l_type != F_UNLCK;
}
