// File operations of the drive: DOS semantics over host files, each opened,
// renamed or deleted by name in a folder descriptor that the walk from the
// root produced.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <string>

#include "platform/drive/drive.h"
#include "platform/drive/drive_detail.h"

namespace {

// Only the 26 ASCII letters are folded, whatever the locale, so bytes above 127 compare as they
// are.
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// '*' any run, '?' one character; letter case ignored.
bool globMatch(std::string_view pat, std::string_view name) {
    // Greedy match with one point of return. starP is the last '*' seen and starN the place in the
    // name where its run currently ends. Only the latest '*' is ever lengthened, so there is no
    // recursion.
    size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pat.size() && pat[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pat.size() && (pat[p] == '?' || lowerAscii(pat[p]) == lowerAscii(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            // Mismatch after a '*': let the star swallow one more character and try again behind
            // it. With "A*B" and "AXBYB" the first B matches, Y then fails, and the star grows
            // until B meets the last character.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pat.size() && pat[p] == '*') ++p;
    // The name is used up, so what remains of the pattern may only have been stars, which match an
    // empty run.
    return p == pat.size();
}


// Read-only is the absence of the owner's write permission; checked here and
// not left to the kernel, which lets root write anything.
bool readOnly(mode_t mode) { return (mode & S_IWUSR) == 0; }

uint32_t defaultMode() {
    // The mask can only be read by setting it, so it is put back at once. With a mask of 022 the
    // result is 0644.
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

int closeFd(DriveFd& fd) {
    // The descriptor is released before the close, so the owner's destructor cannot close the same
    // number again. An object that is already empty counts as success.
    int raw = fd.release();
    if (raw < 0) return 0;
    // A close interrupted by a signal has still released the descriptor.
    return ::close(raw) == 0 || errno == EINTR ? 0 : DosErrorFromErrno(errno);
}

// Temporary files are ".bootdeck-" and six letters or digits.
constexpr std::string_view kTempPrefix = ".bootdeck-";
constexpr size_t kTempSuffix = 6;

// Length, prefix and alphabet must all fit before a name counts as temporary, because
// removeStaleTemps deletes what matches. ".bootdeck-a1B2c3" fits; ".bootdeck-notes.txt" does not.
bool isTempName(std::string_view name) {
    if (name.size() != kTempPrefix.size() + kTempSuffix || !name.starts_with(kTempPrefix)) return false;
    return std::all_of(name.begin() + kTempPrefix.size(), name.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

std::string tempName() {
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::mt19937 gen(std::random_device{}());
    // The bounds are inclusive and sizeof counts the closing NUL: 62 characters make a size of 63,
    // so the last index is 61.
    std::uniform_int_distribution<size_t> pick(0, sizeof kChars - 2);
    std::string name(kTempPrefix);
    // The name is only likely to be unused; create relies on O_EXCL to find a clash and then asks
    // for another.
    for (size_t i = 0; i < kTempSuffix; ++i) name += kChars[pick(gen)];
    return name;
}

// The temporary files of open writers, for the signal handlers: filled in
// before `used` is set, and `used` cleared before anything is changed.
struct PendingTemp {
    // A type that a signal handler may read while the main code is writing it.
    volatile sig_atomic_t used = 0;
    // Borrowed from the writer, which must keep this descriptor open while the slot is in use.
    int dir = -1;
    // A plain array, so the handler touches no std::string. A temporary name takes 16 characters
    // and the NUL.
    char name[32] = {};
};
// Room for eight files at a time. With all slots taken notePending gives -1, and the file is
// written without being listed for the handlers.
PendingTemp gPending[8];

int notePending(int dir, const std::string& name) {
    for (int i = 0; i < static_cast<int>(std::size(gPending)); ++i) {
        PendingTemp& p = gPending[i];
        if (p.used) continue;
        p.dir = dir;
        std::copy(name.begin(), name.end(), p.name);
        p.name[name.size()] = '\0';
        // Keeps the compiler from moving the stores to dir and name behind the one to `used`; a
        // handler would otherwise see a slot that is only half filled in.
        std::atomic_signal_fence(std::memory_order_seq_cst);
        p.used = 1;
        return i;
    }
    return -1;
}

// Holds back every signal for its lifetime.
struct SignalsHeld {
    sigset_t old;
    SignalsHeld() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &old);
    }
    // Signals that arrived meanwhile are delivered once the old mask is back. The mask belongs to
    // the calling thread; other threads are not held.
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &old, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
};

// Sets the caller's slot to -1, so a second call, or one for a file that was never listed, does
// nothing to the list.
void dropPending(int& slot) {
    if (slot >= 0) gPending[slot].used = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    slot = -1;
}


}  // namespace

std::vector<std::string> ListFolder(int dir) {
    std::vector<std::string> out;
    // Opening "." gives a separate read position, and closedir then closes this descriptor and not
    // the caller's.
    int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return out;
    DIR* d = ::fdopendir(fd);
    if (d == nullptr) {
        ::close(fd);
        return out;
    }
    while (dirent* e = ::readdir(d)) {
        std::string_view name = e->d_name;
        if (name != "." && name != "..") out.emplace_back(name);
    }
    ::closedir(d);
    // readdir returns names in no set order; sorting makes the choice among names that differ only
    // in letter case repeatable.
    std::sort(out.begin(), out.end());
    return out;
}

bool DosPatternMatch(std::string_view pat, std::string_view name) {
    // The plain match comes first. "*.*" fails on "README" for want of a dot, and the second try
    // then drops ".*" and matches with "*".
    if (globMatch(pat, name)) return true;
    // "NAME.*" also matches "NAME" without an extension, as on DOS.
    if (pat.size() >= 2 && pat.substr(pat.size() - 2) == ".*" && name.find('.') == std::string_view::npos)
        return globMatch(pat.substr(0, pat.size() - 2), name);
    return false;
}

void RemovePendingTempFiles() noexcept {
    for (PendingTemp& p : gPending) {
        if (!p.used) continue;
        // Cleared before the unlink, so a second signal arriving here does not take up the same
        // file again.
        p.used = 0;
        ::unlinkat(p.dir, p.name, 0);
    }
}

DriveWriter::~DriveWriter() { discard(); }

// The file goes before its entry in the signal handlers' list does, so a
// signal in between cannot leave it behind.
void DriveWriter::discard() {
    // An empty temp_ means that there is nothing to delete: no file was made, or commit has
    // renamed it. The folder descriptor is closed last because this unlink needs it. Calling
    // discard again is harmless.
    if (!temp_.empty()) ::unlinkat(dir_.get(), temp_.c_str(), 0);
    dropPending(pending_);
    closeFd(fd_);
    temp_.clear();
    dir_.reset();
}

int Drive::hook(DriveCall call) {
    // The hook speaks in errno values and the callers in DOS errors; the translation happens here.
    if (!faults.hook) return 0;
    int err = faults.hook(call);
    return err ? DosErrorFromErrno(err) : 0;
}

void Drive::removeStaleTemps() {
    if (rootFd_.get() < 0) return;
    for (const std::string& name : ListFolder(rootFd_.get())) {
        struct stat st;
        // The entry itself is examined, not what a link leads to, so a link or folder that happens
        // to have such a name stays.
        if (isTempName(name) && ::fstatat(rootFd_.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode))
            ::unlinkat(rootFd_.get(), name.c_str(), 0);
    }
    ForgetListing(*folders_, rootFd_.get());
}

int Drive::findFile(std::string_view name) const {
    if (image_) return imageFindFile(name);
    // Without a separator find_last_of gives npos, and adding 1 wraps to 0, so the whole name is
    // the last component. For "C:\UTIL\*.COM" it is "*.COM".
    std::string_view last = name.substr(name.find_last_of("\\/:") + 1);
    if (HasWildcard(name.substr(0, name.size() - last.size()))) return dos::kPathNotFound;
    if (!HasWildcard(last)) {
        Entry e = find(name, true);
        if (e.error) return e.error;
        return e.exists && S_ISREG(e.mode) ? 0 : dos::kFileNotFound;
    }
    Entry dir = find(name.substr(0, name.size() - last.size()), true, true);
    if (dir.error) return dir.error;
    std::string prefix;
    // Rebuilt from the root with the names on disk, so the look-ups below do not depend on the
    // current directory. For the root itself the prefix stays empty.
    for (const auto& f : dir.folders) prefix += "\\" + f;
    const FolderListing* listing = CachedListing(*folders_, dir.dir.get());
    // A copy: the look-ups below use the cache.
    const std::vector<std::string> names = listing ? listing->names : std::vector<std::string>();
    for (const std::string& entry : names) {
        if (isTempName(entry) || !DosPatternMatch(last, entry)) continue;
        // Links are followed, and must stay inside the drive.
        Entry e = find(prefix + "\\" + entry, true);
        if (!e.error && e.exists && S_ISREG(e.mode)) return 0;
    }
    return dos::kFileNotFound;
}

int Drive::openRead(std::string_view name, DriveReader& file) {
    if (image_) return imageOpenRead(name, file);
    if (HasWildcard(name)) return dos::kFileNotFound;
    Entry e = find(name, true);
    if (e.error) return e.error;
    if (!e.exists) return e.dangling ? dos::kAccessDenied : dos::kFileNotFound;
    if (!S_ISREG(e.mode)) return dos::kAccessDenied;
    // The reader's previous file is closed before the new one is opened, so a failure from here on
    // leaves the reader without a file.
    closeFd(file.fd_);
    if (int err = hook(DriveCall::Open)) return err;
    int fd;
    // The walk has already followed any link, so a link found here was put in since and O_NOFOLLOW
    // refuses it. O_NONBLOCK keeps the open from waiting if the entry has become a FIFO.
    do fd = ::openat(e.dir.get(), e.name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return DosErrorFromErrno(errno);
    DriveFd opened(fd);
    // The entry may have changed between the look and the open.
    struct stat st;
    if (::fstat(fd, &st) != 0) return DosErrorFromErrno(errno);
    if (!S_ISREG(st.st_mode)) return dos::kAccessDenied;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    // Handed over only after the second check; on the earlier returns `opened` closes the
    // descriptor.
    file.fd_ = std::move(opened);
    file.size = st.st_size;
    file.stamp.mode = st.st_mode & 0777;   // permission bits only: never set-id bits
    file.stamp.atime = st.st_atim;
    file.stamp.mtime = st.st_mtim;
    return 0;
}

int Drive::read(DriveReader& file, void* buffer, size_t len, size_t& got) {
    got = 0;
    if (file.fd_.get() < 0) return dos::kInvalidHandle;
    if (int err = hook(DriveCall::Read)) return err;
    if (faults.readBudget == 0) return DosErrorFromErrno(faults.readErrno);
    // With a budget of 5 and a len of 512, this call reads at most 5 bytes. Once all 5 have
    // passed, the next call fails with readErrno.
    if (faults.readBudget > 0) len = std::min<size_t>(len, static_cast<size_t>(faults.readBudget));
    ssize_t n;
    do n = ::read(file.fd_.get(), buffer, len);
    while (n < 0 && errno == EINTR);
    if (n < 0) return DosErrorFromErrno(errno);
    got = static_cast<size_t>(n);
    if (faults.readBudget > 0) faults.readBudget -= n;
    return 0;
}

int Drive::create(std::string_view name, DriveWriter& file) {
    if (image_) return imageCreate(name, file);
    if (HasWildcard(name)) return dos::kFileNotFound;
    // The lock comes before the look-up, so the entry is judged after the wait for readers and not
    // before it.
    if (int err = beginWrite()) return err;
    file.discard();
    Entry e = find(name, true);
    if (e.error) return e.error;
    // An empty name stands for a folder itself, which cannot be replaced by a file.
    if (e.dangling || (e.exists && e.name.empty())) return dos::kAccessDenied;
    file.direct_ = false;
    file.mode_ = defaultMode();
    if (e.exists && S_ISCHR(e.mode)) {
        if (int err = hook(DriveCall::Open)) return err;
        int fd;
        do fd = ::openat(e.dir.get(), e.name.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
        while (fd < 0 && errno == EINTR);
        if (fd < 0) return DosErrorFromErrno(errno);
        DriveFd opened(fd);
        struct stat st;
        if (::fstat(fd, &st) != 0) return DosErrorFromErrno(errno);
        if (!S_ISCHR(st.st_mode)) return dos::kAccessDenied;
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        file.fd_ = std::move(opened);
        file.direct_ = true;
        return 0;
    }
    if (e.exists) {
        // The check is needed here because a rename over a file asks for write permission on the
        // folder, not on the file.
        if (!S_ISREG(e.mode) || readOnly(e.mode)) return dos::kAccessDenied;
        file.mode_ = e.mode & 0777;   // permission bits only: never set-id bits
    }
    if (int err = hook(DriveCall::Open)) return err;
    // A signal that came while the file was being made would end the program
    // before the file is in the handlers' list: it waits until then.
    SignalsHeld held;
    // A name that is taken is tried again with a new one, up to 100 times; an interrupted open is
    // repeated without limit. Other errors end the loop.
    for (int attempt = 0;; ++attempt) {
        std::string temp = tempName();
        // Listed before it exists: a signal that arrives during the create is
        // handled when the call returns, with the file already there.
        int slot = notePending(e.dir.get(), temp);
        // Made in the target's folder, so that the later rename stays within one file system. Mode
        // 0600 keeps other users out until commit sets the final bits.
        int fd = ::openat(e.dir.get(), temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            const int err = errno;
            dropPending(slot);
            if ((err == EEXIST && attempt < 100) || err == EINTR) continue;
            return DosErrorFromErrno(err);
        }
        ForgetListing(*folders_, e.dir.get());
        file.fd_.reset(fd);
        file.temp_ = temp;
        file.pending_ = slot;
        break;
    }
    file.dir_ = std::move(e.dir);   // the same descriptor the slot names
    file.target_ = e.name;
    return 0;
}

int Drive::write(DriveWriter& file, const void* buffer, size_t len) {
    if (file.fd_.get() < 0) return dos::kInvalidHandle;
    if (int err = hook(DriveCall::Write)) return err;
    const char* p = static_cast<const char*>(buffer);
    int injected = 0;
    // With a budget of 10 and a len of 25, the loop stores 10 bytes and the call then returns the
    // injected error. A len equal to the budget still succeeds.
    if (faults.writeBudget >= 0 && len > static_cast<size_t>(faults.writeBudget)) {
        len = static_cast<size_t>(faults.writeBudget);
        injected = faults.writeErrno ? DosErrorFromErrno(faults.writeErrno) : dos::kWriteFault;
    }
    // The kernel may take fewer bytes than asked, so the loop goes on with the rest. An error can
    // therefore leave part of the buffer written.
    while (len > 0) {
        ssize_t n = ::write(file.fd_.get(), p, len);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return DosErrorFromErrno(errno);
        if (n == 0) return dos::kWriteFault;
        if (faults.writeBudget > 0) faults.writeBudget -= n;
        p += n;
        len -= static_cast<size_t>(n);
    }
    return injected;
}

int Drive::copyData(DriveReader& in, DriveWriter& out, char* buffer, size_t size) {
    if (in.fd_.get() < 0 || out.fd_.get() < 0) return dos::kInvalidHandle;
    // The kernel copy goes past read and write, where budgets and hooks are applied, so it is used
    // only when no fault is set and the output is no device.
    if (faults.readBudget < 0 && faults.writeBudget < 0 && !faults.hook && !out.direct_) {
        for (;;) {
            // Null offsets make the call use and advance both file positions. If it gives up
            // halfway, the buffer loop below carries on from the same place.
            ssize_t n = ::copy_file_range(in.fd_.get(), nullptr, out.fd_.get(), nullptr, size_t{1} << 30, 0);
            if (n > 0) continue;
            if (n == 0) return 0;
            if (errno == EINTR) continue;
            // Not supported between these files: copy through the buffer from here on.
            if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF)
                break;
            return DosErrorFromErrno(errno);
        }
    }
    // `size` must not be 0: a read of no bytes would look like the end of the file.
    for (;;) {
        size_t got = 0;
        if (int err = read(in, buffer, size, got)) return err;
        if (got == 0) return 0;
        if (int err = write(out, buffer, got)) return err;
    }
}

void Drive::commitAll(std::vector<Commit>& files) {
    std::vector<Removal> none;
    commitAll(files, none);
}

void Drive::commitAll(std::vector<Commit>& files, std::vector<Removal>& removals) {
    std::vector<Commit> onImage;
    for (Commit& c : files) {
        // An image writer without an open descriptor goes to commit instead, which reports
        // dos::kInvalidHandle for it.
        if (c.file->image_ && c.file->fd_.get() >= 0)
            onImage.push_back(c);
        else
            c.error = commit(*c.file, c.stamp);
    }
    // On a host folder the deletions follow the writes one by one, and they run even if a commit
    // failed; the caller has to look at each result.
    if (!image_) {
        for (Removal& r : removals) r.error = remove(r.name);
        return;
    }
    imageCommitAll(onImage, removals);
    // onImage holds copies in the order of `files`, so one index is enough to carry the results
    // back. If the second of three was not on the list, the third takes onImage[1].
    size_t next = 0;
    for (Commit& c : files)
        if (next < onImage.size() && c.file == onImage[next].file) c.error = onImage[next++].error;
}

int Drive::fileSize(std::string_view name, int64_t& size) const {
    // Set first, so the caller finds 0 and no old value after an error.
    size = 0;
    if (image_) return imageFileSize(name, size);
    if (HasWildcard(name)) return dos::kFileNotFound;
    Entry e = find(name, true);
    if (e.error) return e.error;
    if (!e.exists) return e.dangling ? dos::kAccessDenied : dos::kFileNotFound;
    if (!S_ISREG(e.mode)) return dos::kAccessDenied;
    struct stat st;
    if (::fstatat(e.dir.get(), e.name.c_str(), &st, 0) != 0) return DosErrorFromErrno(errno);
    size = st.st_size;
    return 0;
}

void Drive::prefetch(const std::vector<std::string>& names) {
    if (image_) imagePrefetch(names);
}

int Drive::commit(DriveWriter& file, const FileStamp* stamp) {
    if (file.fd_.get() < 0) return dos::kInvalidHandle;
    if (file.image_) {
        // A single image file takes the batch path too, as a batch of one with no deletions.
        std::vector<Commit> one = {{&file, stamp}};
        std::vector<Removal> none;
        imageCommitAll(one, none);
        return one.front().error;
    }
    // A device has no temporary file: `stamp` is not used and nothing is flushed or renamed. It is
    // closed even if the hook reports an error, and the hook's error is the one returned.
    if (file.direct_) {
        int err = hook(DriveCall::Close);
        int closeErr = closeFd(file.fd_);
        return err ? err : closeErr;
    }
    // The first error is kept and the later steps are skipped, apart from the close and the
    // clean-up, which are done in either case.
    int err = hook(DriveCall::Attributes);
    if (!err && ::fchmod(file.fd_.get(), stamp ? stamp->mode : file.mode_) != 0) err = DosErrorFromErrno(errno);
    if (!err && stamp) {
        // Set after the last write, which would otherwise move the modification time again.
        timespec times[2] = {stamp->atime, stamp->mtime};
        err = hook(DriveCall::Time);
        if (!err && ::futimens(file.fd_.get(), times) != 0) err = DosErrorFromErrno(errno);
    }
    if (!err) err = hook(DriveCall::Flush);
    // The data must be on disk before the rename; a crash could otherwise leave the target's name
    // on an incomplete file.
    if (!err && ::fsync(file.fd_.get()) != 0) err = DosErrorFromErrno(errno);
    if (!err) err = hook(DriveCall::Close);
    int closeErr = closeFd(file.fd_);
    if (!err) err = closeErr;
    if (!err) err = hook(DriveCall::Rename);
    if (!err && ::renameat(file.dir_.get(), file.temp_.c_str(), file.dir_.get(), file.target_.c_str()) != 0)
        err = DosErrorFromErrno(errno);
    ForgetListing(*folders_, file.dir_.get());
    if (!err) {
        // After the rename the temporary name is gone, so the slot and temp_ are cleared and
        // discard has nothing to unlink. After a failure both are still set, and discard deletes
        // the temporary file.
        dropPending(file.pending_);
        file.temp_.clear();
    }
    file.discard();
    return err;
}

int Drive::remove(std::string_view name) {
    if (image_) return imageRemove(name);
    if (HasWildcard(name)) return dos::kFileNotFound;
    if (int err = beginWrite()) return err;
    // A link is not followed here, because it is the link that gets deleted.
    Entry e = find(name, false);
    if (e.error) return e.error;
    if (!e.exists) return dos::kFileNotFound;
    uint32_t mode = e.mode;
    if (S_ISLNK(mode)) {
        // The file behind the link decides whether deletion is allowed: a link to a read-only file
        // or to a folder is refused.
        Entry target = find(name, true);
        if (target.error) return target.error;
        if (!target.exists) return dos::kAccessDenied;
        mode = target.mode;
    }
    if (!S_ISREG(mode) || readOnly(mode) || e.name.empty()) return dos::kAccessDenied;
    if (int err = hook(DriveCall::Remove)) return err;
    const int gone = ::unlinkat(e.dir.get(), e.name.c_str(), 0);
    // Kept at once, since ForgetListing may make calls that change errno.
    const int unlinkErrno = errno;
    ForgetListing(*folders_, e.dir.get());
    return gone != 0 ? DosErrorFromErrno(unlinkErrno) : 0;
}
