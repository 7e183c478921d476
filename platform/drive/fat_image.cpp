#include "platform/drive/fat_image.h"
#include "platform/drive/drive_detail.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>

#include "platform/drive/host_errors.h"

extern char** environ;

namespace {

constexpr int kChildFd = 3;
constexpr int kChildLockFd = 4;    // the child holds the drive lock too
constexpr const char* kChildPath = "/proc/self/fd/3";
constexpr const char* kChildImagePath = "/proc/self/fd/4";   // kChildLockFd
// The most data of a partition copied out for fsck.fat.
constexpr uint64_t kFsckCopyLimit = 64ull << 20;
constexpr uint64_t kKeptSize = 1u << 20;   // files kept in memory once read

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

std::string upperAll(std::string s) {
    for (char& c : s) c = upper(c);
    return s;
}

std::string trimRight(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return std::string(s);
}

std::string trimLeft(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    return std::string(s);
}

std::string folderKey(const FatImage::Folder& folder) {
    std::string key;
    for (const auto& part : folder) key += (key.empty() ? "" : "\\") + part;
    return key;
}

// The full path of a program found on PATH, or empty.
std::string findProgram(const char* name) {
    const char* path = std::getenv("PATH");
    std::string_view dirs = path && *path ? path : "/usr/bin:/bin";
    while (true) {
        size_t colon = dirs.find(':');
        std::string dir(dirs.substr(0, colon));
        std::string full = (dir.empty() ? "." : dir) + "/" + name;
        if (::access(full.c_str(), X_OK) == 0) return full;
        if (colon == std::string_view::npos) return {};
        dirs.remove_prefix(colon + 1);
    }
}

// A descriptor of run()'s own, closed on every way out of it.
struct OwnedFd {
    int fd = -1;
    OwnedFd() = default;
    explicit OwnedFd(int f) : fd(f) {}
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    ~OwnedFd() { reset(); }
    int get() const { return fd; }
    void reset(int f = -1) {
        if (fd >= 0) ::close(fd);
        fd = f;
    }
};

int memoryFile(const char* name) { return ::memfd_create(name, MFD_CLOEXEC); }

double now() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

int msUntil(double deadline) {
    double left = deadline - now();
    return left <= 0 ? 0 : static_cast<int>(left * 1000) + 1;
}

// Reads the children's pipes to their ends, or until `deadline` (false
// then).
bool drain(std::vector<pollfd>& fds, const std::vector<std::string*>& sinks, double deadline) {
    size_t open = fds.size();
    char buf[4096];
    while (open > 0) {
        int ms = msUntil(deadline);
        if (ms == 0) return false;
        int n = ::poll(fds.data(), fds.size(), ms);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        for (size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                fds[i].fd = -1;
                --open;
            } else {
                sinks[i]->append(buf, static_cast<size_t>(got));
            }
        }
    }
    return true;
}

// Waits for the child until `deadline`; past it the child's whole process
// group is killed. Its exit status, -1 when it did not exit by itself. The
// wait is on a pidfd, readable once the child has ended (where there is
// none, the child is looked at every millisecond).
int reap(pid_t pid, double deadline, bool& timedOut) {
    timedOut = false;
    int status = 0;
    OwnedFd ended(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    while (true) {
        pid_t got = ::waitpid(pid, &status, WNOHANG);
        if (got == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (got < 0 && errno != EINTR) return -1;
        if (got != 0) continue;
        const int ms = msUntil(deadline);
        if (ms == 0) break;
        pollfd p = {ended.get(), POLLIN, 0};
        if (ended.get() < 0 || (::poll(&p, 1, ms) < 0 && errno != EINTR)) ::usleep(1000);
    }
    timedOut = true;
    ::kill(-pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return -1;
}

// Reads or writes all `n` bytes at `at`; false when it cannot.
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

// What fsck.fat -n reads of the file system of `size` bytes at `offset`
// of `from`, copied to the start of `to` (the rest a hole): the boot
// area, the FATs and the fixed root folder, and every cluster the first
// FAT marks as not free. A free cluster's contents play no part in the
// check: folders and files live in clusters in use, and an entry that
// names a free one is a fault the copied FAT and folders show. At most
// `limit` bytes; false when it cannot.
bool copyForCheck(int from, uint64_t offset, uint64_t size, int to, uint64_t limit) {
    uint8_t boot[512];
    FatLayout fs;
    if (!preadAll(from, boot, sizeof boot, offset) || !ReadFatLayout(boot, fs)) return false;
    if (::ftruncate(to, static_cast<off_t>(size)) != 0) return false;
    std::vector<uint8_t> buf;
    uint64_t copied = 0;
    auto copy = [&](uint64_t at, uint64_t n) {
        n = at >= size ? 0 : std::min(n, size - at);
        if ((copied += n) > limit) return false;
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
    if (!copy(0, fs.dataStart())) return false;
    std::vector<uint8_t> fat(static_cast<size_t>(fs.fatSectors) * fs.bytesPerSector);
    if (!preadAll(to, fat.data(), fat.size(), static_cast<uint64_t>(fs.reservedSectors) * fs.bytesPerSector))
        return false;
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
        if (!copy(fs.dataStart() + (c - 2) * fs.clusterBytes(), (end - c) * fs.clusterBytes())) return false;
        c = end;
    }
    return true;
}

// Whether two files hold the same bytes.
bool sameContents(int a, int b) {
    struct stat sa, sb;
    if (::fstat(a, &sa) != 0 || ::fstat(b, &sb) != 0 || sa.st_size != sb.st_size) return false;
    std::vector<char> x(1 << 16), y(1 << 16);
    for (off_t pos = 0; pos < sa.st_size;) {
        ssize_t n = ::pread(a, x.data(), x.size(), pos);
        if (n <= 0 || ::pread(b, y.data(), static_cast<size_t>(n), pos) != n) return false;
        if (std::memcmp(x.data(), y.data(), static_cast<size_t>(n)) != 0) return false;
        pos += n;
    }
    return true;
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

std::string openersMessage(const std::string& path, const std::string& others) {
    return path + " is open in another program, perhaps an emulator running on it: " + others +
           "; stop it and start again (or set BOOTDECK_IGNORE_OPEN=1 to write to it all the same)";
}

// Whether an environment entry is one of the locale's: mtools then speaks
// English, whose messages errorOf matches.
bool localeEntry(const char* e) {
    return std::strncmp(e, "LANG=", 5) == 0 || std::strncmp(e, "LANGUAGE=", 9) == 0 ||
           std::strncmp(e, "LC_", 3) == 0;
}

// One entry line of mdir: "NAME     EXT   size date time [long name]".
struct DirLine {
    std::string shortShown;   // as mdir shows it (letter case bits applied)
    std::string longName;
    bool dir = false;
    uint64_t size = 0;
};

bool parseDirLine(const std::string& line, DirLine& out) {
    if (line.size() < 13 || line[0] == ' ' || line[8] != ' ' || line[12] != ' ') return false;
    if (line.rfind("Directory for ", 0) == 0) return false;
    std::string base = trimRight(std::string_view(line).substr(0, 8));
    std::string ext = trimRight(std::string_view(line).substr(9, 3));
    std::string_view rest = std::string_view(line).substr(12);
    std::vector<std::string_view> tokens;
    size_t i = 0;
    while (tokens.size() < 3) {
        while (i < rest.size() && rest[i] == ' ') ++i;
        size_t j = i;
        while (j < rest.size() && rest[j] != ' ') ++j;
        if (j == i) return false;
        tokens.push_back(rest.substr(i, j - i));
        i = j;
    }
    if (tokens[0] == "<DIR>") {
        out.dir = true;
    } else {
        uint64_t n = 0;
        for (char c : tokens[0]) {
            if (c < '0' || c > '9') return false;
            n = n * 10 + static_cast<uint64_t>(c - '0');
        }
        out.size = n;
    }
    out.shortShown = ext.empty() ? base : base + "." + ext;
    out.longName = trimRight(trimLeft(rest.substr(i)));
    return true;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < text.size()) {
        size_t j = text.find('\n', i);
        if (j == std::string::npos) j = text.size();
        out.push_back(text.substr(i, j - i));
        i = j + 1;
    }
    return out;
}

// The temporary name of the i-th file of a replacement.
std::string tempName(size_t i) {
    return i == 0 ? kFatTempName : "BD~NEW" + std::to_string(i) + ".$$$";
}

// Every byte of `from` (from its start) into a new file `name` of folder
// `dir`, which gets `from`'s modification time, or the current one.
bool copyToFolder(int from, int dir, const std::string& name, bool keepTime) {
    int to = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (to < 0) return false;
    char buf[65536];
    bool ok = true;
    for (off_t at = 0; ok;) {
        ssize_t n = ::pread(from, buf, sizeof buf, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        for (ssize_t done = 0; ok && done < n;) {
            ssize_t w = ::write(to, buf + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            ok = w > 0;
            done += w > 0 ? w : 0;
        }
        at += n;
    }
    struct stat st;
    if (ok && keepTime) {
        ok = ::fstat(from, &st) == 0;
        timespec times[2] = {st.st_atim, st.st_mtim};
        ok = ok && ::futimens(to, times) == 0;
    }
    return ::close(to) == 0 && ok;
}

// The record of names: temporary name to target, both short names.
std::map<std::string, std::string> parseJournal(std::string_view text) {
    std::map<std::string, std::string> out;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\0')) line.remove_suffix(1);
        size_t space = line.find(' ');
        std::string temp = space == std::string_view::npos ? kFatTempName : FatImage::ShortName(line.substr(0, space));
        std::string target = FatImage::ShortName(space == std::string_view::npos ? line : line.substr(space + 1));
        if (!target.empty() && FatImage::ScratchName(temp) && temp != kFatJournalName) out[temp] = target;
    }
    return out;
}

}  // namespace

bool FatImage::ScratchName(std::string_view n) {
    if (n == kFatTempName || n == kFatJournalName) return true;
    constexpr std::string_view head = "BD~NEW", tail = ".$$$";
    if (n.size() <= head.size() + tail.size() || n.substr(0, head.size()) != head ||
        n.substr(n.size() - tail.size()) != tail)
        return false;
    for (char c : n.substr(head.size(), n.size() - head.size() - tail.size()))
        if (c < '0' || c > '9') return false;
    return true;
}

std::string FatImage::ShortName(std::string_view name) {
    size_t dot = name.find('.');
    std::string_view base = name.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
    if (base.empty() || ext.find('.') != std::string_view::npos) return {};
    for (std::string_view part : {base, ext})
        for (char c : part)
            if (static_cast<unsigned char>(c) < 0x21 || std::strchr("\"*+,/:;<=>?[\\]|", c)) return {};
    std::string out = upperAll(std::string(base.substr(0, 8)));
    if (!ext.empty()) out += "." + upperAll(std::string(ext.substr(0, 3)));
    return out;
}

std::unique_ptr<FatImage> FatImage::open(const std::string& path, const DiskImage& where, std::string& error,
                                         bool shared, bool checkOpeners, const std::vector<std::string>& early) {
    std::unique_ptr<FatImage> img(new FatImage);
    img->early_ = early;
    img->checkOpeners_ = checkOpeners;
    img->where_ = where;
    // Absolute, so that the check of what it names holds whatever the
    // working folder becomes.
    img->path_ = path;
    if (path.empty() || path[0] != '/') {
        char* cwd = ::getcwd(nullptr, 0);
        if (cwd) img->path_ = std::string(cwd) + "/" + path;
        std::free(cwd);
    }
    // mtools reaches the file opened here, never a path: the path's "@@"
    // would split it, and the path can be made to name another file.
    img->imageArg_ = std::string(kChildImagePath) + "@@" + std::to_string(where.offset);
    int fd;
    do fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    bool writable = fd >= 0;
    if (fd < 0) {
        do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        while (fd < 0 && errno == EINTR);
    }
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    // Kept clear of the descriptors a child is given (0 to kChildLockFd).
    int high = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
    const int dupErrno = errno;
    ::close(fd);
    if (high < 0) {
        error = path + ": " + std::strerror(dupErrno);
        return nullptr;
    }
    fd = high;
    img->fd_ = fd;
    struct stat st;
    // Read-only is the missing owner's write permission, as for files.
    img->writable_ = writable && ::fstat(fd, &st) == 0 && (st.st_mode & S_IWUSR);
    if (img->lock(!shared) != 0) {
        error = "drive C: (" + path + ") is in use by another boot-deck";
        return nullptr;
    }
    if (img->lockedByOther()) {
        error = path + " is locked by another program, most likely an emulator running on it; "
                "stop it and start again";
        return nullptr;
    }
    if (!shared && checkOpeners) {
        std::string others = img->openedByOthers();
        if (!others.empty()) {
            error = openersMessage(path, others);
            return nullptr;
        }
    }
    for (const char* tool : {"mdir", "mattrib", "mcopy", "mdel", "mren", "mmove", "mrd", "mdeltree"}) {
        std::string full = findProgram(tool);
        if (full.empty()) {
            error = std::string("FAT images need mtools (") + tool + " is not on PATH); install the mtools package";
            return nullptr;
        }
        img->tools_[tool] = full;
    }
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "MTOOLS_", 7) != 0 && std::strncmp(*e, "MTOOLSRC=", 9) != 0 && !localeEntry(*e))
            img->env_.push_back(*e);
    for (const char* v : {"LC_ALL=C", "MTOOLS_NO_VFAT=1", "MTOOLS_LOWER_CASE=0", "MTOOLS_TWENTY_FOUR_HOUR_CLOCK=1",
                          "MTOOLS_DATE_STRING=yyyy-mm-dd", "MTOOLSRC=/dev/null"})
        img->env_.push_back(v);
    // Nothing writes before the first write's checks: the file system's
    // check runs beside the reads until then, from the root's listing on.
    img->checkEarly_ = !shared && img->writable_;
    int err = 0;
    if (!img->list({}, err)) {
        error = path + ": mtools cannot read the FAT file system (" + where.description + ")";
        return nullptr;
    }
    return img;
}

int FatImage::lock(bool exclusive) {
    int rc;
    do rc = ::flock(fd_, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc == 0) return 0;
    return errno == EWOULDBLOCK ? dos::kSharingViolation : DosErrorFromErrno(errno);
}

FatImage::~FatImage() {
    dropCheck();
    forgetAll();
    if (scratchFd_ >= 0) {
        clearScratch();
        ::close(scratchFd_);
        ::rmdir(scratchPath_.c_str());
    }
    if (fd_ >= 0) ::close(fd_);
}

int FatImage::scratch() {
    if (scratchFd_ >= 0) return scratchFd_;
    const char* tmp = std::getenv("TMPDIR");
    // Memory first: the files are small and live for one mcopy.
    for (std::string base : {std::string("/dev/shm"), std::string(tmp && *tmp == '/' ? tmp : ""), std::string("/tmp")}) {
        if (base.empty()) continue;
        std::string path = base + "/bootdeck-XXXXXX";
        if (!::mkdtemp(path.data())) continue;
        int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        int high = fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 10) : -1;
        if (fd >= 0) ::close(fd);
        if (high < 0) {
            ::rmdir(path.c_str());
            continue;
        }
        scratchFd_ = high;
        scratchPath_ = path;
        return scratchFd_;
    }
    return -1;
}

void FatImage::clearScratch() {
    for (const std::string& name : ListFolder(scratchFd_)) {
        if (::unlinkat(scratchFd_, name.c_str(), 0) == 0 || (errno != EISDIR && errno != EPERM)) continue;
        // The staging folder of a replacement: its files, then itself.
        int sub = ::openat(scratchFd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        if (sub < 0) continue;
        for (const std::string& inner : ListFolder(sub)) ::unlinkat(sub, inner.c_str(), 0);
        ::close(sub);
        ::unlinkat(scratchFd_, name.c_str(), AT_REMOVEDIR);
    }
}

void FatImage::forget(const Folder& folder, const std::string& name) {
    auto it = contents_.find(folderKey(folder) + "\\" + name);
    if (it == contents_.end()) return;
    ::close(it->second);
    contents_.erase(it);
}

void FatImage::forgetAll() {
    for (auto& [key, fd] : contents_) ::close(fd);
    contents_.clear();
}

FatImage::Child FatImage::start(const char* tool, std::vector<std::string> args, int fd) {
    if (++calls_ == failCall) {
        Child c;
        c.early.err = "injected fault";
        return c;
    }
    std::vector<std::string> argv = {tool, "-i", imageArg_};
    argv.insert(argv.end(), args.begin(), args.end());
    return spawn(tools_[tool], std::move(argv), fd);
}

std::vector<FatImage::Child> FatImage::startAll(std::vector<Call> calls) {
    std::vector<Child> out(calls.size());
    std::vector<std::thread> helpers;
    // Each start waits for its child to begin, so all but the last start
    // on threads of their own, which leave signals to the main thread.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    for (size_t i = 0; i < calls.size(); ++i) {
        if (++calls_ == failCall) {
            out[i].early.err = "injected fault";
            continue;
        }
        std::vector<std::string> argv = {calls[i].tool, "-i", imageArg_};
        argv.insert(argv.end(), calls[i].args.begin(), calls[i].args.end());
        const std::string program = tools_[calls[i].tool];
        const int fd = calls[i].fd;
        if (i + 1 < calls.size())
            helpers.emplace_back([this, &out, i, program, argv, fd] { out[i] = spawn(program, argv, fd); });
        else
            out[i] = spawn(program, argv, fd);
    }
    for (std::thread& t : helpers) t.join();
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return out;
}

FatImage::Run FatImage::run(const char* tool, std::vector<std::string> args, int fd) {
    std::vector<Child> one;
    one.push_back(start(tool, std::move(args), fd));
    return finish(one).front();
}

FatImage::Child FatImage::spawn(const std::string& program, std::vector<std::string> argv, int fd, int outputFd,
                                bool lockToo) {
    Child c;
    Run& r = c.early;
    c.tool = argv[0];
    const char* tool = c.tool.c_str();
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    std::vector<char*> cenv;
    for (auto& e : env_) cenv.push_back(e.data());
    cenv.push_back(nullptr);

    // A descriptor among the child's own numbers would be overwritten by the
    // ones before it: given from a copy above them.
    OwnedFd high;
    if (fd >= 0 && fd <= kChildLockFd) {
        high.reset(::fcntl(fd, F_DUPFD_CLOEXEC, 10));
        if (high.get() < 0) {
            r.err = std::string(tool) + ": " + std::strerror(errno);
            return c;
        }
        fd = high.get();
    }
    // The output goes to pipes read while the child runs, or to the file
    // `outputFd` (which never makes it wait; the errors then go nowhere).
    int out[2] = {-1, -1}, err[2] = {-1, -1};
    if (outputFd < 0 && ::pipe2(out, O_CLOEXEC) != 0) {
        r.err = std::string(tool) + ": " + std::strerror(errno);
        return c;
    }
    if (outputFd < 0 && ::pipe2(err, O_CLOEXEC) != 0) {
        r.err = std::string(tool) + ": " + std::strerror(errno);
        ::close(out[0]);
        ::close(out[1]);
        return c;
    }
    OwnedFd outRead(out[0]), outWrite(out[1]), errRead(err[0]), errWrite(err[1]);
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    int rc = posix_spawn_file_actions_init(&actions);
    if (rc != 0) {
        r.err = std::string(tool) + ": " + std::strerror(rc);
        return c;
    }
    rc = posix_spawnattr_init(&attr);
    if (rc != 0) {
        posix_spawn_file_actions_destroy(&actions);
        r.err = std::string(tool) + ": " + std::strerror(rc);
        return c;
    }
    auto step = [&rc](int result) {
        if (rc == 0) rc = result;
    };
    step(posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0));
    step(posix_spawn_file_actions_adddup2(&actions, outputFd >= 0 ? outputFd : outWrite.get(), 1));
    if (outputFd >= 0)
        step(posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0));
    else
        step(posix_spawn_file_actions_adddup2(&actions, errWrite.get(), 2));
    if (fd >= 0) step(posix_spawn_file_actions_adddup2(&actions, fd, kChildFd));
    // A run killed while mtools works leaves the lock held until it ends, so
    // the next start cannot read the image half-way through a change. The
    // child reaches the image through this descriptor too (imageArg_).
    if (lockToo) step(posix_spawn_file_actions_adddup2(&actions, fd_, kChildLockFd));
    // Own process group: terminal signals (a hang-up) never stop it half-way.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    step(posix_spawnattr_setsigdefault(&attr, &all));
    step(posix_spawnattr_setsigmask(&attr, &none));
    step(posix_spawnattr_setpgroup(&attr, 0));
    step(posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP));
    pid_t pid = -1;
    if (rc == 0) rc = posix_spawn(&pid, program.c_str(), &actions, &attr, cargv.data(), cenv.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        r.err = std::string(tool) + ": " + std::strerror(rc);
        return c;
    }
    c.pid = pid;
    c.out = outRead.fd;
    c.err = errRead.fd;
    outRead.fd = errRead.fd = -1;
    return c;
}

std::vector<FatImage::Run> FatImage::finish(std::vector<Child>& children) {
    const double deadline = now() + callSeconds;
    // Every child's output read at once: one waiting on a full pipe never
    // holds up another.
    std::vector<pollfd> fds;
    std::vector<std::string*> sinks;
    std::vector<Run> runs(children.size());
    for (size_t i = 0; i < children.size(); ++i) {
        Child& c = children[i];
        runs[i] = c.early;
        for (auto [fd, sink] : {std::pair{c.out, &runs[i].out}, {c.err, &runs[i].err}}) {
            if (fd < 0) continue;
            fds.push_back({fd, POLLIN, 0});
            sinks.push_back(sink);
        }
    }
    const bool drained = drain(fds, sinks, deadline);
    for (size_t i = 0; i < children.size(); ++i) {
        Child& c = children[i];
        if (c.out >= 0) ::close(c.out);
        if (c.err >= 0) ::close(c.err);
        c.out = c.err = -1;
        if (c.pid < 0) continue;
        bool timedOut = false;
        runs[i].status = reap(c.pid, drained ? deadline : now(), timedOut);
        c.pid = -1;
        if (timedOut) runs[i].err += c.tool + ": ended after " + std::to_string(callSeconds) + " s\n";
    }
    return runs;
}

int FatImage::errorOf(const Run& r, bool writing) const {
    if (r.status == 0) return 0;
    if (r.err.find("Disk full") != std::string::npos || r.err.find("No space") != std::string::npos)
        return dos::kWriteFault;
    if (writing && (r.err.find("Read-only") != std::string::npos || r.err.find("ermission denied") != std::string::npos))
        return dos::kWriteProtected;
    if (r.err.find("not found") != std::string::npos) return dos::kFileNotFound;
    return dos::kGeneralFailure;
}

std::string FatImage::dosPath(const Folder& folder, std::string_view name) const {
    std::string p = "::/";
    for (const auto& part : folder) p += part + "/";
    return p + std::string(name);
}

int FatImage::writeCheck() {
    if (!writable_) return dos::kWriteProtected;
    if (lockedByOther()) return dos::kSharingViolation;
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
// on a damaged image (files cross-linked, a wrong free count) for files it
// did not store, so such an image is only read. Without fsck.fat, or for a
// partition with more data than is worth copying for it, the read-back of
// each written file is the check. It may start as soon as the image is
// open (startCheck), beside the reads, since nothing writes before it ends.
void FatImage::startCheck() {
    if (checked_) return;
    checked_ = true;
    std::string fsck = findProgram("fsck.fat");
    for (const char* at : {"/usr/sbin/fsck.fat", "/sbin/fsck.fat"})
        if (fsck.empty() && ::access(at, X_OK) == 0) fsck = at;
    if (fsck.empty()) return;
    // fsck.fat reads a file system from the start of a file, and gets a
    // copy of the parts it reads: a partition's starts later, and a check
    // that outlives a killed run then holds neither the image nor its lock.
    // A file system at the file's start too big to copy is given whole.
    OwnedFd copy(memoryFile("bootdeck-fsck"));
    int given = copy.get();
    if (given < 0 || !copyForCheck(fd_, where_.offset, where_.size, given, kFsckCopyLimit)) {
        if (where_.offset != 0) return;
        given = fd_;
    }
    checkOutput_ = memoryFile("bootdeck-fsck-output");
    if (checkOutput_ < 0) return;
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
}

int FatImage::checkFileSystem() {
    startCheck();
    if (checkOutput_ >= 0) {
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
        if (r.status == 1) {
            std::string finding;
            for (const auto& line : lines(r.out)) {
                std::string t = trimLeft(line);
                if (t.empty() || t.rfind("fsck.fat ", 0) == 0) continue;
                finding += (finding.empty() ? "" : " ") + t;
                if (finding.size() > 60) break;
            }
            fsckFinding_ = finding.empty() ? "errors" : finding;
        }
    }
    if (fsckFinding_.empty()) return 0;
    refusal_ = path_ + ": fsck.fat -n finds the file system damaged (" + fsckFinding_ +
               "), so nothing is written to it (reading works); repair it with fsck.fat -a" +
               (where_.offset ? " (its file system starts at byte " + std::to_string(where_.offset) + ")" : "") +
               " and start again";
    return dos::kGeneralFailure;
}

// The file just written as `temp` is read back: the size and the bytes must
// be those of `fd`, or no success is reported for it.
int FatImage::verifyWritten(const Folder& folder, const std::vector<std::pair<std::string, int>>& files,
                            const std::function<void()>& meanwhile) {
    const int dir = scratch();
    if (dir < 0) return dos::kGeneralFailure;
    clearScratch();
    std::vector<std::string> args = {"-n"};
    for (const auto& [temp, fd] : files) args.push_back(dosPath(folder, temp));
    args.push_back(files.size() == 1 ? std::string(kChildPath) + "/" + files.front().first : kChildPath);
    std::vector<Child> reader;
    reader.push_back(start("mcopy", args, dir));
    if (meanwhile) meanwhile();
    Run r = finish(reader).front();
    bool same = r.status == 0;
    for (const auto& [temp, fd] : files) {
        int back = ::openat(dir, temp.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        same = same && back >= 0 && sameContents(fd, back);
        if (back >= 0) ::close(back);
    }
    clearScratch();
    if (r.status != 0) return errorOf(r, false);
    if (same) return 0;
    refusal_ = path_ + ": a file written to the image reads back differently; the file system may be damaged "
               "(check it with fsck.fat -n)";
    return dos::kWriteFault;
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
int FatImage::checkStillNamed() {
    struct stat now, opened;
    if (::fstat(fd_, &opened) != 0) return DosErrorFromErrno(errno);
    if (::stat(path_.c_str(), &now) == 0 && now.st_dev == opened.st_dev && now.st_ino == opened.st_ino) return 0;
    refusal_ = path_ + " no longer names the image opened at the start (it was renamed, replaced or its "
               "link re-pointed); nothing more is written to either, start again";
    return dos::kInvalidDiskChange;
}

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
    return 0;
}

int FatImage::sync() const {
    if (syncErrno) return DosErrorFromErrno(syncErrno);
    int rc;
    do rc = ::fdatasync(fd_);
    while (rc != 0 && errno == EINTR);
    return rc == 0 ? 0 : DosErrorFromErrno(errno);
}

bool FatImage::lockedByOther() const {
    struct flock fl{};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    if (::fcntl(fd_, F_OFD_GETLK, &fl) != 0) return false;
    return fl.l_type != F_UNLCK;
}

const std::vector<FatEntry>* FatImage::list(const Folder& folder, int& error) {
    error = 0;
    std::string key = folderKey(folder);
    auto hit = folders_.find(key);
    if (hit != folders_.end()) return &hit->second;

    std::string dir = dosPath(folder, "");
    // The names and the attributes, read at once.
    std::vector<Call> calls = {{"mdir", {"-a", "-f", dir}, -1}, {"mattrib", {dir + "*"}, -1}};
    // The files asked for at the start, copied out meanwhile.
    std::vector<std::string> early;
    early.swap(early_);
    const int scratchDir = !early.empty() && folder.empty() ? scratch() : -1;
    if (scratchDir >= 0) {
        clearScratch();
        std::vector<std::string> args = {"-n", "-m"};
        for (const std::string& name : early) args.push_back(dosPath({}, name));
        args.push_back(kChildPath);
        calls.push_back({"mcopy", args, scratchDir});
    }
    std::vector<Child> children = startAll(calls);
    if (checkEarly_) {
        checkEarly_ = false;
        startCheck();
    }
    std::vector<Run> runs = finish(children);
    const Run& names = runs[0];
    if (names.status != 0) {
        error = errorOf(names, false) == dos::kFileNotFound ? dos::kPathNotFound : errorOf(names, false);
        return nullptr;
    }
    std::vector<DirLine> parsed;
    for (const auto& line : lines(names.out)) {
        DirLine d;
        if (parseDirLine(line, d) && d.shortShown != "." && d.shortShown != "..") parsed.push_back(d);
    }
    // Attributes by the name mattrib prints: the long name if there is one.
    // (An empty folder has none, and mattrib says so.)
    std::map<std::string, uint8_t> attrs;
    if (!parsed.empty()) {
        const Run& a = runs[1];
        if (a.status != 0) {
            error = errorOf(a, false);
            return nullptr;
        }
        for (const auto& line : lines(a.out)) {
            size_t at = line.find("::/");
            if (at == std::string::npos) continue;
            uint8_t bits = 0;
            for (char c : std::string_view(line).substr(0, at)) {
                if (c == 'A') bits |= fatattr::kArchive;
                if (c == 'R') bits |= fatattr::kReadOnly;
                if (c == 'H') bits |= fatattr::kHidden;
                if (c == 'S') bits |= fatattr::kSystem;
            }
            std::string shown = line.substr(line.rfind('/') + 1);
            attrs[shown] = bits;
        }
    }
    std::vector<FatEntry> entries;
    for (const auto& d : parsed) {
        FatEntry e;
        e.name = upperAll(d.shortShown);
        e.dir = d.dir;
        e.size = d.size;
        e.longName = !d.longName.empty();
        const std::string& shown = d.longName.empty() ? d.shortShown : d.longName;
        auto a = attrs.find(shown);
        if (a == attrs.end())
            for (auto it = attrs.begin(); it != attrs.end() && a == attrs.end(); ++it)
                if (EqualNoCase(it->first, shown)) a = it;
        if (a != attrs.end()) e.attr = a->second;
        entries.push_back(std::move(e));
    }
    folders_[key] = std::move(entries);
    if (scratchDir >= 0) keepCopied(folder, nullptr);
    return &folders_[key];
}

const FatEntry* FatImage::find(const Folder& folder, std::string_view name, int& error) {
    const std::vector<FatEntry>* entries = list(folder, error);
    if (!entries) return nullptr;
    std::string want = ShortName(name);
    if (want.empty()) return nullptr;
    for (const auto& e : *entries)
        if (e.name == want) return &e;
    return nullptr;
}

int FatImage::readFile(const Folder& folder, std::string_view name, int& fd) {
    fd = -1;
    int error = 0;
    const FatEntry* e = find(folder, name, error);
    if (error) return error;
    if (!e || e->dir) return dos::kFileNotFound;
    const uint64_t size = e->size;
    const std::string key = folderKey(folder) + "\\" + e->name;
    if (auto kept = contents_.find(key); kept != contents_.end()) {
        // A descriptor of its own, reading from the start.
        fd = ::open(("/proc/self/fd/" + std::to_string(kept->second)).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) return 0;
        forget(folder, e->name);
    }
    int mem = memoryFile("bootdeck-read");
    if (mem < 0) return DosErrorFromErrno(errno);
    Run r = run("mcopy", {"-n", "-m", dosPath(folder, e->name), kChildPath}, mem);
    struct stat st;
    if (r.status != 0 || ::fstat(mem, &st) != 0 || static_cast<uint64_t>(st.st_size) != size) {
        ::close(mem);
        return r.status != 0 ? errorOf(r, false) : dos::kGeneralFailure;
    }
    ::lseek(mem, 0, SEEK_SET);
    if (size <= kKeptSize) {
        int kept = ::fcntl(mem, F_DUPFD_CLOEXEC, 10);
        if (kept >= 0) contents_[key] = kept;
    }
    fd = mem;
    return 0;
}

void FatImage::readFiles(const Folder& folder, const std::vector<std::string>& names) {
    int error = 0;
    std::vector<std::string> wanted;
    for (const std::string& name : names) {
        const FatEntry* e = find(folder, name, error);
        if (error) return;
        if (!e || e->dir || e->longName || e->size > kKeptSize ||
            contents_.count(folderKey(folder) + "\\" + e->name) ||
            std::find(wanted.begin(), wanted.end(), e->name) != wanted.end())
            continue;
        wanted.push_back(e->name);
    }
    if (wanted.empty()) return;
    if (wanted.size() == 1) {
        int fd = -1;
        if (readFile(folder, wanted.front(), fd) == 0) ::close(fd);
        return;
    }
    const int dir = scratch();
    if (dir < 0) return;
    clearScratch();
    std::vector<std::string> args = {"-n", "-m"};
    for (const std::string& name : wanted) args.push_back(dosPath(folder, name));
    args.push_back(kChildPath);
    // Whatever it copied is kept, even when it failed on some file.
    run("mcopy", args, dir);
    keepCopied(folder, &wanted);
}

void FatImage::keepCopied(const Folder& folder, const std::vector<std::string>* wanted) {
    const int dir = scratchFd_;
    int error = 0;
    for (const std::string& shown : ListFolder(dir)) {
        const std::string name = upperAll(shown);
        const FatEntry* e = !wanted || std::find(wanted->begin(), wanted->end(), name) != wanted->end()
                                ? find(folder, name, error)
                                : nullptr;
        // A file with a long name is copied out under that name, so only
        // short names are known to be what they seem.
        if (e && (e->dir || e->longName || e->size > kKeptSize || contents_.count(folderKey(folder) + "\\" + name)))
            e = nullptr;
        int from = e ? ::openat(dir, shown.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW) : -1;
        struct stat st;
        int mem = -1;
        if (from >= 0 && ::fstat(from, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) == e->size &&
            (mem = memoryFile("bootdeck-read")) >= 0) {
            timespec times[2] = {st.st_atim, st.st_mtim};
            off_t at = 0;
            bool ok = st.st_size == 0 || ::sendfile(mem, from, &at, static_cast<size_t>(st.st_size)) == st.st_size;
            ok = ok && ::futimens(mem, times) == 0 && ::lseek(mem, 0, SEEK_SET) == 0;
            int kept = ok ? ::fcntl(mem, F_DUPFD_CLOEXEC, 10) : -1;
            if (kept >= 0) contents_[folderKey(folder) + "\\" + name] = kept;
        }
        if (mem >= 0) ::close(mem);
        if (from >= 0) ::close(from);
        ::unlinkat(dir, shown.c_str(), 0);
    }
}

int FatImage::writeFile(const Folder& folder, std::string_view name, int fd, bool keepTime, uint8_t attr) {
    std::vector<FatWrite> one = {{std::string(name), fd, keepTime, attr}};
    writeFiles(folder, one);
    return one.front().error;
}

void FatImage::writeFiles(const Folder& folder, std::vector<FatWrite>& files) {
    struct Item {
        FatWrite* file;
        std::string target, temp;
        bool replacing = false;
        uint8_t extra = 0;      // read-only, hidden and system bits
        uint64_t size = 0;
    };
    std::vector<Item> items;
    for (FatWrite& f : files) {
        f.error = 0;
        Item item{&f, ShortName(f.name), {}};
        if (item.target.empty()) {
            f.error = dos::kPathNotFound;
            continue;
        }
        const FatEntry* old = find(folder, item.target, f.error);
        if (f.error) continue;
        if (old && (old->dir || (old->attr & fatattr::kReadOnly))) {
            f.error = dos::kAccessDenied;
            continue;
        }
        struct stat st;
        if (::fstat(f.fd, &st) != 0) {
            f.error = DosErrorFromErrno(errno);
            continue;
        }
        item.replacing = old != nullptr;
        item.extra = f.attr & (fatattr::kReadOnly | fatattr::kHidden | fatattr::kSystem);
        item.size = static_cast<uint64_t>(st.st_size);
        items.push_back(std::move(item));
    }
    if (items.empty()) return;
    auto failAll = [&](int err) {
        for (Item& i : items) i.file->error = err;
    };
    if (int err = writeCheck()) return failAll(err);
    std::set<std::string> targets;
    for (const Item& i : items) targets.insert(i.target);
    // More files than temporary names, or one named twice: one at a time.
    if (items.size() > 1 && (items.size() > 100 || targets.size() != items.size())) {
        for (Item& i : items) {
            std::vector<FatWrite> one = {*i.file};
            writeFiles(folder, one);
            i.file->error = one.front().error;
        }
        return;
    }
    const bool replacing = std::any_of(items.begin(), items.end(), [](const Item& i) { return i.replacing; });
    // A replacement stages the new contents under their targets' names in a
    // folder of their own (kFatTempName), from which one mmove puts them
    // over the old files: the folder is the record of the names that a
    // killed run's next start finishes by. New files alone go under
    // temporary names, which need no record.
    Folder stage = folder;
    if (replacing) stage.push_back(kFatTempName);
    for (size_t n = 0; n < items.size(); ++n) {
        items[n].temp = replacing ? items[n].target : tempName(n);
        forget(folder, items[n].target);
    }
    auto forgetFolders = [&] {
        folders_.erase(folderKey(folder));
        if (replacing) folders_.erase(folderKey(stage));
    };
    if (replacing) {
        // What a killed run left here (outside the root, which the start
        // finishes) goes first.
        int err = 0;
        if (const FatEntry* left = find(folder, kFatTempName, err)) {
            const bool dir = left->dir;
            Run r = run(dir ? "mdeltree" : "mdel", {dosPath(folder, kFatTempName)});
            forgetFolders();
            if (r.status != 0) return failAll(errorOf(r, true));
        }
        if (err) return failAll(err);
    }

    // The new contents as files of the scratch folder named as they are to
    // be named on the image.
    const int dir = scratch();
    if (dir < 0) return failAll(dos::kGeneralFailure);
    clearScratch();
    OwnedFd staging;
    if (replacing) {
        if (::mkdirat(dir, kFatTempName, 0700) == 0)
            staging.reset(::openat(dir, kFatTempName, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
        if (staging.get() < 0) return failAll(dos::kGeneralFailure);
    }
    std::vector<std::string> copy = {"-o", "-m"};
    if (replacing) copy.insert(copy.end(), {"-s", std::string(kChildPath) + "/" + kFatTempName});
    bool staged = true;
    for (const Item& i : items) {
        staged = staged && copyToFolder(i.file->fd, replacing ? staging.get() : dir, i.temp, i.file->keepTime);
        if (!replacing) copy.push_back(std::string(kChildPath) + "/" + i.temp);
    }
    if (!staged) {
        clearScratch();
        return failAll(dos::kGeneralFailure);
    }
    copy.push_back(dosPath(folder, ""));

    // Before any old file goes: what was staged dropped.
    auto drop = [&] {
        if (replacing) {
            run("mdeltree", {dosPath(folder, kFatTempName)});
        } else {
            std::vector<std::string> temps;
            for (const Item& i : items) temps.push_back(dosPath(folder, i.temp));
            run("mdel", temps);
        }
        forgetFolders();
    };
    auto undo = [&](const Run& r) {
        if (stopAfterFault) return failAll(errorOf(r, true));
        drop();
        if (items.size() == 1) return failAll(errorOf(r, true));
        // Together they may not fit where each one alone does.
        for (Item& i : items) {
            std::vector<FatWrite> one = {*i.file};
            writeFiles(folder, one);
            i.file->error = one.front().error;
        }
    };
    Run r = run("mcopy", copy, dir);
    clearScratch();
    if (r.status != 0) return undo(r);
    // Each file read back, all in one mcopy: no success for bytes mtools did
    // not store. Without attributes to set, nothing more is written before
    // the flush, which then runs while they are read.
    std::vector<std::pair<std::string, int>> written;
    for (const Item& i : items) written.emplace_back(i.temp, i.file->fd);
    const bool flags = std::any_of(items.begin(), items.end(), [](const Item& i) { return i.extra != 0; });
    int synced = 0;
    std::function<void()> flushNow;
    if (!flags) flushNow = [&] { synced = sync(); };
    if (int err = verifyWritten(stage, written, flushNow)) {
        if (!stopAfterFault) drop();
        forgetFolders();
        return failAll(err);
    }
    for (uint8_t extra : {1, 2, 3, 4, 5, 6, 7}) {
        std::vector<std::string> flags;
        for (const Item& i : items)
            if (i.extra == extra) flags.push_back(dosPath(stage, i.temp));
        if (flags.empty()) continue;
        if (extra & fatattr::kSystem) flags.insert(flags.begin(), "+s");
        if (extra & fatattr::kHidden) flags.insert(flags.begin(), "+h");
        if (extra & fatattr::kReadOnly) flags.insert(flags.begin(), "+r");
        if ((r = run("mattrib", flags)).status != 0) return undo(r);
    }
    // The new contents are on the disk before an old file goes.
    if (flags) synced = sync();
    if (int err = synced) {
        if (!stopAfterFault) drop();
        forgetFolders();
        return failAll(err);
    }
    if (replacing) {
        // One process deletes the old files and moves the new ones in; what
        // it leaves is tried once more, then left for the next start.
        std::vector<Item*> left;
        for (Item& i : items) left.push_back(&i);
        for (int attempt = 0; attempt < 2 && !left.empty(); ++attempt) {
            std::vector<std::string> move = {"-D", "o"};
            for (const Item* i : left) move.push_back(dosPath(stage, i->target));
            move.push_back(dosPath(folder, ""));
            r = run("mmove", move);
            if (r.status == 0) {
                left.clear();
                break;
            }
            forgetFolders();
            if (stopAfterFault) return failAll(errorOf(r, true));
            int err = 0;
            const std::vector<FatEntry>* still = list(stage, err);
            if (!still) return failAll(errorOf(r, true));
            std::erase_if(left, [&](const Item* i) {
                return std::none_of(still->begin(), still->end(), [&](const FatEntry& e) { return e.name == i->target; });
            });
        }
        if (!left.empty()) {
            for (Item* i : left) i->file->error = errorOf(r, true);
            forgetFolders();
            return;
        }
    } else {
        // One process each renames a new file.
        bool left = false;
        for (Item& i : items) {
            r = run("mren", {"-D", "o", dosPath(folder, i.temp), i.target});
            if (r.status != 0 && stopAfterFault) {
                forgetFolders();
                return failAll(errorOf(r, true));
            }
            if (r.status != 0) r = run("mren", {"-D", "o", dosPath(folder, i.temp), i.target});
            // Left for the next start to drop.
            if (r.status != 0) i.file->error = errorOf(r, true);
            left = left || r.status != 0;
        }
        if (left) {
            forgetFolders();
            return;
        }
    }
    int done = 0;
    if (replacing) {
        r = run("mrd", {dosPath(folder, kFatTempName)});
        if (r.status != 0) done = errorOf(r, true);
    }
    if (int err = sync(); err && !done) done = err;
    if (done) {
        // The next start removes a staging folder left behind.
        forgetFolders();
        return failAll(done);
    }
    if (replacing) folders_.erase(folderKey(stage));
    // The kept listing follows (one dropped on the way is read anew).
    auto listed = folders_.find(folderKey(folder));
    if (listed == folders_.end()) return;
    std::vector<FatEntry>& entries = listed->second;
    std::erase_if(entries, [&](const FatEntry& e) { return targets.count(e.name) || ScratchName(e.name); });
    for (const Item& i : items)
        entries.push_back({i.target, false, static_cast<uint8_t>(i.extra | fatattr::kArchive), i.size});
}

int FatImage::remove(const Folder& folder, std::string_view name) {
    int error = 0;
    const FatEntry* e = find(folder, name, error);
    if (error) return error;
    if (!e) return dos::kFileNotFound;
    if (e->dir || (e->attr & fatattr::kReadOnly)) return dos::kAccessDenied;
    if (int err = writeCheck()) return err;
    const std::string found = e->name;
    forget(folder, found);
    Run r = run("mdel", {dosPath(folder, found)});
    int err = r.status != 0 ? errorOf(r, true) : sync();
    if (err) {
        folders_.erase(folderKey(folder));
        return err;
    }
    std::erase_if(folders_[folderKey(folder)], [&](const FatEntry& x) { return x.name == found; });
    return 0;
}

int FatImage::completeLeftovers() {
    int error = 0;
    if (!writable_) return 0;
    if (int err = checkStillNamed()) return err;
    const std::vector<FatEntry>* entries = list({}, error);
    if (!entries) return error;
    std::vector<std::string> temps;
    bool journal = false, stage = false;
    for (const FatEntry& e : *entries) {
        if (e.dir) {
            stage = stage || e.name == kFatTempName;
            continue;
        }
        if (!ScratchName(e.name)) continue;
        if (e.name == kFatJournalName)
            journal = true;
        else
            temps.push_back(e.name);
    }
    if (temps.empty() && !journal && !stage) return 0;
    // What is checked is the file system as finished here.
    dropCheck();
    std::map<std::string, std::string> targets;
    if (journal) {
        int fd = -1;
        if (readFile({}, kFatJournalName, fd) == 0) {
            char buf[4096];
            ssize_t n = ::read(fd, buf, sizeof buf);
            ::close(fd);
            if (n > 0) targets = parseJournal(std::string_view(buf, static_cast<size_t>(n)));
        }
    }
    int first = 0;
    auto note = [&](const Run& r) {
        if (!first) first = errorOf(r, true);
    };
    // A temporary file whose target is gone takes its name; the others go.
    std::vector<std::string> drop;
    std::set<std::string> named;
    for (const std::string& temp : temps) {
        auto t = targets.find(temp);
        const bool gone = t != targets.end() && !named.count(t->second) && find({}, t->second, error) == nullptr;
        if (gone) {
            note(run("mren", {dosPath({}, temp), t->second}));
            named.insert(t->second);
        } else {
            drop.push_back(dosPath({}, temp));
        }
    }
    if (journal) drop.push_back(dosPath({}, kFatJournalName));
    if (!drop.empty()) note(run("mdel", drop));
    if (stage) {
        // A staged replacement: each file whose target is gone takes its
        // place, then the folder goes with whatever is left in it.
        const Folder staged = {kFatTempName};
        std::vector<std::string> up = {"-D", "s"};
        if (const std::vector<FatEntry>* files = list(staged, error)) {
            for (const FatEntry& e : *files)
                if (!e.dir && !named.count(e.name) && find({}, e.name, error) == nullptr) up.push_back(dosPath(staged, e.name));
        }
        if (up.size() > 2) {
            up.push_back(dosPath({}, ""));
            note(run("mmove", up));
        }
        note(run("mdeltree", {dosPath({}, kFatTempName)}));
        folders_.erase(folderKey(staged));
    }
    folders_.erase(folderKey({}));
    forgetAll();
    int synced = sync();
    return first ? first : synced;
}
