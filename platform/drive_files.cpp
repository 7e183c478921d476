// File operations of the drive: DOS semantics over host files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <system_error>

#include "platform/drive.h"

namespace fs = std::filesystem;

namespace {

bool hasWildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// '*' any run, '?' one character; letter case ignored.
bool globMatch(std::string_view pat, std::string_view name) {
    // starP and starN remember the latest '*' and where its run ends in the name. On a mismatch
    // the run takes one more character and matching resumes after the '*'. "a*bc" on "abbc": the
    // run starts empty, 'c' fails on the second 'b', the run grows to "b", and "bc" then matches.
    size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        // Tested before the literal comparison, so that a '*' in the host name does not use up the
        // pattern's '*' as an equal character.
        if (p < pat.size() && pat[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pat.size() && (pat[p] == '?' || lowerAscii(pat[p]) == lowerAscii(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pat.size() && pat[p] == '*') ++p;
    return p == pat.size();
}

bool dosPatternMatch(std::string_view pat, std::string_view name) {
    if (globMatch(pat, name)) return true;
    // "NAME.*" also matches "NAME" without an extension, as on DOS.
    if (pat.size() >= 2 && pat.substr(pat.size() - 2) == ".*" && name.find('.') == std::string_view::npos)
        return globMatch(pat.substr(0, pat.size() - 2), name);
    return false;
}

// stat() follows links, so a link to a regular file counts; a failed stat() counts as not regular.
bool isRegular(const fs::path& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Read-only is the absence of the owner's write permission; checked here and
// not left to the kernel, which lets root write anything.
bool readOnly(mode_t mode) { return (mode & S_IWUSR) == 0; }

// umask() tells the mask only while setting a new one, so the old mask is put back at once. A mask
// of 022 gives 0644.
uint32_t defaultMode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Leaves fd at -1 whatever close() says, so a second call does nothing and returns 0.
int closeFd(int& fd) {
    if (fd < 0) return 0;
    int rc = ::close(fd);
    fd = -1;
    // A close interrupted by a signal has still released the descriptor.
    return rc == 0 || errno == EINTR ? 0 : DosErrorFromErrno(errno);
}

// Marks the temporary files that create() puts beside their targets; findFile() skips such names
// in a wildcard search.
constexpr const char* kTempPrefix = ".bootdeck-";

}  // namespace

DriveReader::~DriveReader() { closeFd(fd_); }

DriveWriter::~DriveWriter() { discard(); }

// Serves as both undo and clean-up: commit() empties temp_ after its rename, so only a temporary
// file that never became the target is deleted.
void DriveWriter::discard() {
    closeFd(fd_);
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
}

int Drive::findFile(std::string_view name) const {
    ResolvedPath r = resolve(name, true);
    if (r.error) return r.error;
    std::string last = r.host.filename().string();
    if (!hasWildcard(last)) return r.exists && isRegular(r.host) ? 0 : dos::kFileNotFound;
    std::error_code ec;
    // A folder that cannot be opened or read further ends the search as file not found, not with
    // an error of its own.
    for (fs::directory_iterator it(r.host.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        if (entry.rfind(kTempPrefix, 0) == 0) continue;
        if (!dosPatternMatch(last, entry) || !isRegular(it->path())) continue;
        // A link must stay inside the drive.
        std::error_code linkEc;
        if (!it->is_symlink(linkEc)) return 0;
        // A link that cannot be resolved, or that leads out of the drive, is passed over and the
        // search goes on.
        fs::path target = fs::weakly_canonical(it->path(), linkEc);
        if (!linkEc && insideRoot(target)) return 0;
    }
    return dos::kFileNotFound;
}

int Drive::openRead(std::string_view name, DriveReader& file) {
    if (hasWildcard(name)) return dos::kFileNotFound;
    ResolvedPath r = resolve(name);
    if (r.error) return r.error;
    if (!r.exists) return dos::kFileNotFound;
    struct stat st;
    if (::stat(r.host.c_str(), &st) != 0) return DosErrorFromErrno(errno);
    if (!S_ISREG(st.st_mode)) return dos::kFileNotFound;
    // An error before this point leaves the reader's previous file open; one after it leaves the
    // reader closed.
    closeFd(file.fd_);
    int fd;
    // O_NONBLOCK keeps the open from waiting should the entry have become a FIFO; it is taken off
    // again once the file proves regular.
    do fd = ::open(r.host.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return DosErrorFromErrno(errno);
    // The entry may have changed between the look and the open.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return dos::kFileNotFound;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    file.fd_ = fd;
    // Size and stamp come from the fstat() of the open descriptor, so they describe the file that
    // will be read.
    file.size = st.st_size;
    file.stamp.mode = st.st_mode & 0777;   // permission bits only: never set-id bits
    file.stamp.atime = st.st_atim;
    file.stamp.mtime = st.st_mtim;
    return 0;
}

// Success with got at 0 means the end of the file. A negative readBudget sets no limit. With a
// budget of 5 and a len of 4, the calls give at most 4 bytes, then 1, then the error for
// readErrno.
int Drive::read(DriveReader& file, void* buffer, size_t len, size_t& got) {
    got = 0;
    if (file.fd_ < 0) return dos::kInvalidHandle;
    if (faults.readBudget == 0) return DosErrorFromErrno(faults.readErrno);
    if (faults.readBudget > 0) len = std::min<size_t>(len, static_cast<size_t>(faults.readBudget));
    ssize_t n;
    do n = ::read(file.fd_, buffer, len);
    while (n < 0 && errno == EINTR);
    if (n < 0) return DosErrorFromErrno(errno);
    got = static_cast<size_t>(n);
    if (faults.readBudget > 0) faults.readBudget -= n;
    return 0;
}

// Except for a character device, nothing reaches the target here: data goes to a temporary file
// that commit() renames over it, so a writer dropped earlier leaves the old file as it was.
int Drive::create(std::string_view name, DriveWriter& file) {
    if (hasWildcard(name)) return dos::kFileNotFound;
    ResolvedPath r = resolve(name);
    if (r.error) return r.error;
    file.discard();
    file.direct_ = false;
    file.target_ = r.host;
    file.mode_ = defaultMode();
    if (r.exists) {
        struct stat st;
        if (::stat(r.host.c_str(), &st) != 0) return DosErrorFromErrno(errno);
        if (S_ISCHR(st.st_mode)) {
            int fd;
            do fd = ::open(r.host.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
            while (fd < 0 && errno == EINTR);
            if (fd < 0) return DosErrorFromErrno(errno);
            file.fd_ = fd;
            // A device cannot be replaced by a rename, so it is written in place; commit() then
            // only closes it.
            file.direct_ = true;
            return 0;
        }
        // The rename in commit() needs write permission on the folder, not on the file, so a
        // read-only target has to be refused here.
        if (!S_ISREG(st.st_mode) || readOnly(st.st_mode)) return dos::kAccessDenied;
        file.mode_ = st.st_mode & 0777;   // permission bits only: never set-id bits
        // Replace the file a link points at, not the link.
        std::error_code ec;
        fs::path target = fs::canonical(r.host, ec);
        if (!ec) file.target_ = target;
    }
    // The temporary file shares the target's folder because rename() works only within one file
    // system.
    std::string tmpl = (file.target_.parent_path() / (std::string(kTempPrefix) + "XXXXXX")).string();
    int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) return DosErrorFromErrno(errno);
    file.fd_ = fd;
    file.temp_ = tmpl;
    return 0;
}

int Drive::write(DriveWriter& file, const void* buffer, size_t len) {
    if (file.fd_ < 0) return dos::kInvalidHandle;
    const char* p = static_cast<const char*>(buffer);
    int injected = 0;
    // The part that fits the budget is still written before the error is returned. With a budget
    // of 3 and a len of 10, 3 bytes go out and the call fails; the next non-empty write fails at
    // once.
    if (faults.writeBudget >= 0 && len > static_cast<size_t>(faults.writeBudget)) {
        len = static_cast<size_t>(faults.writeBudget);
        injected = faults.writeErrno ? DosErrorFromErrno(faults.writeErrno) : dos::kWriteFault;
    }
    while (len > 0) {
        ssize_t n = ::write(file.fd_, p, len);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return DosErrorFromErrno(errno);
        if (n == 0) return dos::kWriteFault;
        // Never falls below 0, which would lift the limit, because len was cut to the budget
        // above.
        if (faults.writeBudget > 0) faults.writeBudget -= n;
        p += n;
        len -= static_cast<size_t>(n);
    }
    return injected;
}

int Drive::copyData(DriveReader& in, DriveWriter& out, char* buffer, size_t size) {
    if (in.fd_ < 0 || out.fd_ < 0) return dos::kInvalidHandle;
    // The fault budgets are counted in read() and write(), which a copy inside the kernel would
    // bypass.
    if (faults.readBudget < 0 && faults.writeBudget < 0 && !out.direct_) {
        for (;;) {
            // Null offsets make the call advance both files' own positions, so the buffer loop
            // below can carry on from wherever this one stops.
            ssize_t n = ::copy_file_range(in.fd_, nullptr, out.fd_, nullptr, size_t{1} << 30, 0);
            if (n > 0) continue;
            if (n == 0) return 0;
            if (errno == EINTR) continue;
            // Not supported between these files: copy through the buffer from here on.
            if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF)
                break;
            return DosErrorFromErrno(errno);
        }
    }
    // size must not be 0: a read of no bytes looks like the end of the file and would end the copy
    // as a success.
    for (;;) {
        size_t got = 0;
        if (int err = read(in, buffer, size, got)) return err;
        if (got == 0) return 0;
        if (int err = write(out, buffer, got)) return err;
    }
}

// Each step runs only if those before it succeeded, except the close, which is always done. Any
// failure leaves the old target in place and returns the first error.
int Drive::commit(DriveWriter& file, const FileStamp* stamp) {
    if (file.fd_ < 0) return dos::kInvalidHandle;
    if (file.direct_) return closeFd(file.fd_);
    int err = 0;
    if (::fchmod(file.fd_, stamp ? stamp->mode : file.mode_) != 0) err = DosErrorFromErrno(errno);
    if (!err && stamp) {
        // Set after the last write, since writing would move the modification time again.
        timespec times[2] = {stamp->atime, stamp->mtime};
        if (::futimens(file.fd_, times) != 0) err = DosErrorFromErrno(errno);
    }
    // The data must be on disk before the rename, or a crash could leave the target's name on an
    // incomplete file.
    if (!err && ::fsync(file.fd_) != 0) err = DosErrorFromErrno(errno);
    int closeErr = closeFd(file.fd_);
    if (!err) err = closeErr;
    if (!err && ::rename(file.temp_.c_str(), file.target_.c_str()) != 0) err = DosErrorFromErrno(errno);
    if (!err) file.temp_.clear();
    // After a failure this deletes the temporary file; after a success temp_ is empty and nothing
    // is deleted.
    file.discard();
    return err;
}

int Drive::remove(std::string_view name) {
    if (hasWildcard(name)) return dos::kFileNotFound;
    ResolvedPath r = resolve(name);
    if (r.error) return r.error;
    if (!r.exists) return dos::kFileNotFound;
    struct stat st;
    // For a link, the checks look at the file it leads to, while unlink() below takes away the
    // link itself.
    if (::stat(r.host.c_str(), &st) != 0) return DosErrorFromErrno(errno);
    if (S_ISDIR(st.st_mode)) return dos::kAccessDenied;
    if (!S_ISREG(st.st_mode)) return dos::kFileNotFound;
    // unlink() asks for write permission on the folder only, so the file's own read-only state is
    // checked here.
    if (readOnly(st.st_mode)) return dos::kAccessDenied;
    if (::unlink(r.host.c_str()) != 0) return DosErrorFromErrno(errno);
    return 0;
}
