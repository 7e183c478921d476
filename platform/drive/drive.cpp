/*
 * Maps DOS names onto a host folder tree and takes the locks that keep readers and a writer apart.
 * splitName turns a name into components below the root, find passes them to walk, and walk opens
 * folder after folder from rootFd_, matching names without regard to case; resolve and changeDir
 * build on the Entry that comes back. lock has to come before beginWrite, which takes the
 * exclusive lock only once a writer name is bound, and endWrite gives it up. With image_ set, the
 * work goes to the image instead and no root descriptor is opened.
 */
#include "platform/drive/drive.h"
#include "platform/drive/drive_detail.h"

#include "platform/drive/fat_image.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <ctime>
#include <deque>
#include <system_error>

namespace fs = std::filesystem;

DriveFd& DriveFd::operator=(DriveFd&& o) noexcept {
    if (this != &o) reset(o.release());
    return *this;
}

// A negative value means no descriptor. Do not pass the one already held: it would be closed and
// then kept.
void DriveFd::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

namespace {

// Links followed in one resolution before it counts as a loop (as Linux).
constexpr int kMaxLinkHops = 40;

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// The on-disk name in folder `dir` that `name` matches, or empty.
std::string matchEntry(FolderCache& cache, int dir, const std::string& name) {
    struct stat st;
    // The exact spelling wins over other spellings. Links are not followed, so one whose target is
    // missing still counts as a match.
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return name;
    // Upper case sorts before lower case, so the upper-case spelling, when
    // it is there, is the least one: found without reading the folder.
    std::string upper = name;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (upper != name && ::fstatat(dir, upper.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return upper;
    const FolderListing* listing = CachedListing(cache, dir);
    if (listing == nullptr) return {};
    std::string hit = MatchNoCase(*listing, name);
    // Gone since the folder was read, its times unchanged: read it again.
    if (!hit.empty() && ::fstatat(dir, hit.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) {
        ForgetListing(cache, dir);
        listing = CachedListing(cache, dir);
        hit = listing ? MatchNoCase(*listing, name) : std::string();
    }
    return hit;
}

// Gives an Entry a descriptor of its own, which stays open after walk closes its stack.
DriveFd dupFd(int fd) { return DriveFd(::fcntl(fd, F_DUPFD_CLOEXEC, 0)); }

// Inserts the pieces of `s` before position `at`, dropping empty ones. With "c" still to do,
// "a//b" at 0 leaves a, b, c.
void splitInto(std::string_view s, std::deque<std::string>& out, size_t at) {
    std::vector<std::string> parts;
    for (size_t i = 0; i <= s.size();) {
        size_t j = i;
        while (j < s.size() && s[j] != '/') ++j;
        if (j > i) parts.emplace_back(s.substr(i, j - i));
        i = j + 1;
    }
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), parts.begin(), parts.end());
}

}  // namespace

Drive::Drive(fs::path root, bool followProcess) : Drive(std::move(root), nullptr, followProcess) {}

Drive::Drive(fs::path root, std::unique_ptr<FatImage> image, bool followProcess)
    : image_(std::move(image)), folders_(std::make_unique<FolderCache>()), followProcess_(followProcess && !image_) {
    std::error_code ec;
    // Links in the root are resolved, so the lexical comparisons with root_ in walk and
    // setCurrentHostDir work on its real path.
    root_ = fs::canonical(root, ec);
    if (ec) root_ = fs::absolute(root).lexically_normal();
    if (image_) return;
    int fd = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // O_PATH needs no read permission on the folder, so one that may only be passed through can
    // still serve as the root.
    if (fd < 0) fd = ::open(root_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    rootFd_.reset(fd);
}

int OpenWithinLease(const std::string& path, int flags) {
    int fd = -1;
    for (int tries = 0; tries < 100; ++tries) {
        // With O_NONBLOCK a conflicting lease fails at once with EWOULDBLOCK instead of holding up
        // the open. An interrupted call is repeated without using up a try.
        do fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        while (fd < 0 && errno == EINTR);
        if (fd >= 0 || errno != EWOULDBLOCK) break;
        ::usleep(2000);
    }
    // The flag was wanted for the open only; later reads and writes should block as usual.
    if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Returns 0 or an errno value, with EWOULDBLOCK when the time is up. The lock is tried before the
// clock is checked, so even 0 seconds gives one attempt. The monotonic clock keeps changes of the
// system time out of the wait.
int FlockWithin(int fd, int op, double seconds) {
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        if (::flock(fd, op | LOCK_NB) == 0) return 0;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return errno;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (static_cast<double>(now.tv_sec - start.tv_sec) + static_cast<double>(now.tv_nsec - start.tv_nsec) / 1e9 >=
            seconds)
            return EWOULDBLOCK;
        ::usleep(2000);
    }
}

// Uses a bound socket name as the writer's lock. It is made from device and inode, so two paths to
// the same folder collide and the second bind fails with EADDRINUSE. The kernel drops the name
// with the socket, so a killed process leaves no lock behind.
int BindWriter(int rootFd) {
    struct stat st;
    if (::fstat(rootFd, &st) != 0) return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The first byte of sun_path stays zero, which puts the name in Linux's abstract namespace: no
    // file appears on disk.
    const int n = std::snprintf(addr.sun_path + 1, sizeof addr.sun_path - 1, "boot-deck drive %llx:%llx",
                                static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino));
    // An abstract name ends by length, not at a NUL, so the size counts the leading zero byte and
    // exactly `n` characters.
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + static_cast<size_t>(n));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), size) != 0) {
        // close may change errno, and lock tells a second writer from other failures by it.
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

int Drive::lock(DriveLock mode) {
    if (image_) return imageLock(mode);
    if (rootFd_.get() < 0) return dos::kPathNotFound;
    // A reader holds the shared flock from here on. A writer only binds its name here and takes
    // the exclusive flock in beginWrite, so readers can come in between its writes.
    if (mode == DriveLock::Shared) {
        if (int err = FlockWithin(rootFd_.get(), LOCK_SH, lockWaitSeconds))
            return err == EWOULDBLOCK ? dos::kSharingViolation : DosErrorFromErrno(err);
        // No writer writes beside a reader, and with no writer at all a
        // temporary file found now is a killed run's.
        DriveFd writer(BindWriter(rootFd_.get()));
        if (writer.get() >= 0) removeStaleTemps();
        return 0;
    }
    const int writer = BindWriter(rootFd_.get());
    if (writer < 0) return errno == EADDRINUSE ? dos::kSharingViolation : DosErrorFromErrno(errno);
    writerFd_.reset(writer);
    // Temporary files of a killed run, once no reader looks.
    if (::flock(rootFd_.get(), LOCK_EX | LOCK_NB) == 0) {
        removeStaleTemps();
        ::flock(rootFd_.get(), LOCK_UN);
    }
    return 0;
}

int Drive::beginWrite() {
    // A call while already writing does nothing, so calls do not nest: the first endWrite releases
    // the lock.
    if (image_ || writerFd_.get() < 0 || writing_) return 0;
    if (int err = FlockWithin(rootFd_.get(), LOCK_EX, lockWaitSeconds))
        return err == EWOULDBLOCK ? dos::kSharingViolation : DosErrorFromErrno(err);
    writing_ = true;
    return 0;
}

void Drive::endWrite() {
    if (image_) return image_->endWrite();
    if (!writing_) return;
    ::flock(rootFd_.get(), LOCK_UN);
    writing_ = false;
}

// Leaves in `parts` the components from the root down, with "." and ".." worked out: from current
// folder A, "..\B" gives just B. This is done on the text before links are looked at, so LINK\..
// is the folder that holds LINK.
int Drive::splitName(std::string_view name, std::vector<std::string>& parts, bool allowEmpty) const {
    if (name.size() >= 2 && name[1] == ':') {
        char d = name[0];
        if (d != 'C' && d != 'c') return dos::kInvalidDrive;
        name.remove_prefix(2);
    }
    if (name.empty() && !allowEmpty) return dos::kFileNotFound;
    parts.clear();
    // Comes after the drive prefix is gone, so "C:GAMES" is relative to the current folder and
    // "C:\GAMES" is not.
    if (name.empty() || !isSeparator(name.front())) parts = current_;
    std::vector<std::string> given;
    for (size_t i = 0; i < name.size();) {
        size_t j = i;
        while (j < name.size() && !isSeparator(name[j])) ++j;
        if (j > i) given.emplace_back(name.substr(i, j - i));
        i = j + 1;
    }
    for (auto& g : given) {
        if (g == ".") continue;
        if (g == "..") {
            if (parts.empty()) return dos::kPathNotFound;
            parts.pop_back();
            continue;
        }
        parts.push_back(g);
    }
    return 0;
}

// Walks `parts` from the root descriptor. Each folder is opened with
// O_NOFOLLOW from the one before; a link is read and its target walked in
// its place, so nothing is followed that was not checked here.
Drive::Entry Drive::walk(std::vector<std::string> parts, bool followLast) const {
    Entry out;
    if (rootFd_.get() < 0) {
        out.error = dos::kPathNotFound;
        return out;
    }
    std::vector<DriveFd> stack;         // folders opened below the root
    std::vector<std::string> names;     // their names
    // The deepest folder opened so far, the base for each lookup.
    auto top = [&] { return stack.empty() ? rootFd_.get() : stack.back().get(); };
    std::deque<std::string> todo(parts.begin(), parts.end());
    bool tailFromLink = false;          // the last component came from a link's target
    int hops = 0;
    auto fail = [&](int error) {
        out.error = error;
        return std::move(out);
    };

    while (!todo.empty()) {
        std::string comp = std::move(todo.front());
        todo.pop_front();
        const bool last = todo.empty();
        if (comp == ".") continue;
        // splitName has already removed these from its names, but a link's target can bring them
        // in. Going above the root is refused.
        if (comp == "..") {
            if (stack.empty()) return fail(dos::kPathNotFound);
            stack.pop_back();
            names.pop_back();
            continue;
        }
        std::string hit = matchEntry(*folders_, top(), comp);
        // A missing last component is no error: the caller gets its folder and the name as typed,
        // with exists false. Missing earlier, it fails the walk.
        if (hit.empty()) {
            if (!last) return fail(dos::kPathNotFound);
            out.dir = dupFd(top());
            out.folders = names;
            out.name = comp;
            out.dangling = tailFromLink;
            return out;
        }
        struct stat st;
        if (::fstatat(top(), hit.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fail(DosErrorFromErrno(errno, !last));
        if (S_ISLNK(st.st_mode) && (!last || followLast)) {
            if (++hops > kMaxLinkHops) return fail(dos::kPathNotFound);
            // Has one byte more than the reported length, so a full buffer means the target may
            // have been cut short and is refused below. A reported size of 0 gets room for 255.
            std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
            ssize_t n = ::readlinkat(top(), hit.c_str(), target.data(), target.size());
            if (n < 0 || static_cast<size_t>(n) >= target.size()) return fail(dos::kPathNotFound);
            target.resize(static_cast<size_t>(n));
            if (!target.empty() && target.front() == '/') {
                // An absolute target must lie below the root. With root /srv/c, /srv/c/DOS becomes
                // "DOS" and the walk restarts at the root, while /srv/other becomes "../other" and
                // is refused.
                fs::path rel = fs::path(target).lexically_relative(root_);
                if (rel.empty() || *rel.begin() == "..") return fail(dos::kPathNotFound);
                stack.clear();
                names.clear();
                target = rel.string();
            }
            if (last) tailFromLink = true;
            // The target goes in front of what is left. A relative one continues from the folder
            // holding the link, since that is still the top.
            splitInto(target, todo, 0);
            continue;
        }
        // A link arrives here only when followLast is false, and `mode` is then that of the link
        // itself.
        if (last) {
            out.dir = dupFd(top());
            out.folders = names;
            out.name = hit;
            out.exists = true;
            out.mode = st.st_mode;
            return out;
        }
        if (!S_ISDIR(st.st_mode)) return fail(dos::kPathNotFound);
        // Should the entry turn into a link after the check above, O_NOFOLLOW makes this open fail
        // rather than follow it.
        int fd = ::openat(top(), hit.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return fail(dos::kPathNotFound);
        stack.emplace_back(fd);
        names.push_back(hit);
    }
    // The walk ended on a folder ("", ".", ".." last, or a link to a folder).
    out.dir = dupFd(top());
    out.folders = names;
    out.exists = true;
    out.mode = S_IFDIR;
    return out;
}

Drive::Entry Drive::find(std::string_view dosName, bool followLast, bool intoFolder) const {
    std::vector<std::string> parts;
    if (int err = splitName(dosName, parts, intoFolder)) {
        Entry out;
        out.error = err;
        return out;
    }
    // With "." at the end no named component is the last, so each must exist and be a folder, and
    // links are followed whatever followLast says.
    if (intoFolder) parts.emplace_back(".");
    Entry e = walk(std::move(parts), followLast);
    if (intoFolder && e.error == dos::kFileNotFound) e.error = dos::kPathNotFound;
    return e;
}

ResolvedPath Drive::resolve(std::string_view dosName) const {
    if (image_) return imageResolve(dosName);
    ResolvedPath out;
    if (HasWildcard(dosName)) {
        out.error = dos::kFileNotFound;
        return out;
    }
    Entry e = find(dosName, true);
    out.error = e.error;
    if (e.error) return out;
    for (const auto& f : e.folders) out.path += f + "/";
    out.path += e.name;
    // A walk that ends on a folder may leave the name empty: folders A and B give "A/B/", cut here
    // to "A/B".
    if (!out.path.empty() && out.path.back() == '/') out.path.pop_back();
    out.exists = e.exists;
    out.special = e.exists && !S_ISREG(e.mode) && !S_ISDIR(e.mode);
    return out;
}

int Drive::setCurrentHostDir(const fs::path& hostDir) {
    if (image_) return 0;   // an image starts in its root
    std::error_code ec;
    fs::path dir = fs::canonical(hostDir, ec);
    if (ec) return dos::kPathNotFound;
    fs::path rel = dir.lexically_relative(root_);
    if (rel.empty() || *rel.begin() == "..") return dos::kPathNotFound;
    // The leading backslash makes the path absolute for splitName, so the old current folder plays
    // no part.
    std::string dosPath = "\\";
    for (const auto& part : rel)
        if (part != ".") dosPath += part.string() + "\\";
    return changeDir(dosPath);
}

std::string Drive::currentDir() const {
    std::string out;
    for (const auto& c : current_) {
        if (!out.empty()) out += '\\';
        out += c;
    }
    return out;
}

// 0 stands for the default drive and 3 for C, the one letter splitName accepts.
int Drive::checkDrive(int driveNumber) {
    return driveNumber == 0 || driveNumber == 3 ? 0 : dos::kInvalidDrive;
}

int Drive::changeDir(std::string_view dosPath) {
    if (image_) return imageChangeDir(dosPath);
    if (HasWildcard(dosPath)) return dos::kPathNotFound;
    Entry e = find(dosPath, true, true);
    if (e.error) return e.error;
    // Done before current_ changes, so a failure leaves both the process and the drive where they
    // were.
    if (followProcess_ && ::fchdir(e.dir.get()) != 0) return DosErrorFromErrno(errno, true);
    // These are the names found on disk, with links replaced by the folders they lead to, not the
    // text typed.
    current_ = std::move(e.folders);
    return 0;
}
