// FatImage: opening the image, its listings and the files read from it.
#include "platform/drive/fat_image.h"
#include "platform/drive/drive_detail.h"
#include "platform/drive/fat_image_detail.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "codes/dos_errors.h"
#include "platform/drive/host_errors.h"

// Opens a FAT file system inside a disk image and serves folder listings and file contents by
// running mtools processes and reading their text output. Opening secures a descriptor, then the
// locks, then the tools and their environment, and last lists the root, which also shows that
// mtools can read the image. Listings stay in folders_ and small files in contents_ as open memory
// files; lookups go through the listing, and reads check it for name and size before mtools is
// asked for data. Batched copies pass through one scratch folder, which has to be emptied before
// each batch because its files are matched to a FAT folder by name alone.
extern char** environ;

using namespace fat;

namespace fat {

// Returns the first executable match, or an empty string when there is none. An empty entry in
// PATH means the working folder: "/usr/bin::/bin" tries /usr/bin/mdir, ./mdir, then /bin/mdir.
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

// A final newline adds no empty line, but empty lines in between are kept: "a\n\nb\n" gives "a",
// "", "b". A last line without a newline still counts.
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

std::string openersMessage(const std::string& path, const std::string& others) {
    return path + " is open in another program, perhaps an emulator running on it: " + others +
           "; stop it and start again (or set BOOTDECK_IGNORE_OPEN=1 to write to it all the same)";
}

}  // namespace fat

namespace {

// Whether an environment entry is one of the locale's: mtools then speaks
// English, whose messages errorOf matches.
bool localeEntry(const char* e) {
    // The "=" keeps LANG from matching longer names that start alike, while "LC_" is meant as a
    // prefix and covers LC_ALL, LC_TIME and the rest.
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

// Reads fixed columns first (base name 0 to 7, extension 9 to 11), then words. "README   TXT
// 1234 2020-01-02 13:04  Read me.txt" gives README.TXT, size 1234 and the long name "Read me.txt".
// Lines of another shape return false and leave `out` untouched.
bool parseDirLine(const std::string& line, DirLine& out) {
    // The length is tested first so that columns 8 and 12 exist; blanks in those two columns are
    // what mark an entry line.
    if (line.size() < 13 || line[0] == ' ' || line[8] != ' ' || line[12] != ' ') return false;
    if (line.rfind("Directory for ", 0) == 0) return false;
    std::string base = trimRight(std::string_view(line).substr(0, 8));
    std::string ext = trimRight(std::string_view(line).substr(9, 3));
    std::string_view rest = std::string_view(line).substr(12);
    std::vector<std::string_view> tokens;
    size_t i = 0;
    // Takes exactly three words: size or <DIR>, date, time. `i` then stands just past the time, so
    // what remains is the long name, spaces included.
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

}  // namespace

bool FatImage::ScratchName(std::string_view n) {
    if (n == kFatTempName || n == kFatDoneName || n == kFatJournalName || n == kFatGoneName) return true;
    constexpr std::string_view head = "BD~NEW", tail = ".$$$";
    // The length test demands at least one character between head and tail, which also keeps the
    // two from overlapping: BD~NEW7.$$$ passes on to the digit check. The comparison is
    // case-sensitive, so callers pass upper case.
    if (n.size() <= head.size() + tail.size() || n.substr(0, head.size()) != head ||
        n.substr(n.size() - tail.size()) != tail)
        return false;
    for (char c : n.substr(head.size(), n.size() - head.size() - tail.size()))
        if (c < '0' || c > '9') return false;
    return true;
}

// "longfilename.text" becomes "LONGFILE.TEX", and "name." becomes "NAME". Different long inputs
// can therefore give the same short name.
std::string FatImage::ShortName(std::string_view name) {
    size_t dot = name.find('.');
    std::string_view base = name.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
    // An empty base refuses ".", ".." and names such as ".profile"; a second dot is refused too.
    if (base.empty() || ext.find('.') != std::string_view::npos) return {};
    // The whole name is checked before truncation, so a bad character past the eighth still
    // refuses it. The cast keeps bytes from 0x80 up from counting as negative, and so as control
    // characters.
    for (std::string_view part : {base, ext})
        for (char c : part)
            if (static_cast<unsigned char>(c) < 0x21 || std::strchr("\"*+,/:;<=>?[\\]|", c)) return {};
    std::string out = upperAll(std::string(base.substr(0, 8)));
    if (!ext.empty()) out += "." + upperAll(std::string(ext.substr(0, 3)));
    return out;
}

std::unique_ptr<FatImage> FatImage::open(const std::string& path, const DiskImage& where, std::string& error,
                                         bool shared, bool checkOpeners, const std::vector<std::string>& early,
                                         bool checkSoon) {
    // From here each early return destroys the half-opened object, and the destructor gives back
    // whatever descriptors and locks it had gained by then.
    std::unique_ptr<FatImage> img(new FatImage);
    img->early_ = early;
    img->checkOpeners_ = checkOpeners;
    img->where_ = where;
    // Absolute, so that the check of what it names holds whatever the
    // working folder becomes.
    img->path_ = path;
    if (path.empty() || path[0] != '/') {
        // getcwd with a null buffer allocates the result, hence the free below, which accepts
        // null. If it fails, path_ stays relative.
        char* cwd = ::getcwd(nullptr, 0);
        if (cwd) img->path_ = std::string(cwd) + "/" + path;
        std::free(cwd);
    }
    // mtools reaches the file opened here, never a path: the path's "@@"
    // would split it, and the path can be made to name another file.
    img->imageArg_ = std::string(kChildImagePath) + "@@" + std::to_string(where.offset);
    // Without waiting for a lease another program holds to be broken: that
    // program has the image, for a moment (tried again) or for good.
    int fd = OpenWithinLease(path, O_RDWR);
    bool writable = fd >= 0;
    // After EWOULDBLOCK there is no read-only attempt: a lease is in the way, not a missing
    // permission, and errno must survive for the message below.
    if (fd < 0 && errno != EWOULDBLOCK) fd = OpenWithinLease(path, O_RDONLY);
    if (fd < 0) {
        error = errno == EWOULDBLOCK ? "the drive is in use: " + path + " is held by another program (" +
                                           std::strerror(errno) + "); try again"
                                     : path + ": " + std::strerror(errno);
        return nullptr;
    }
    // Kept clear of the descriptors a child is given (0 to kChildLockFd).
    int high = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
    // Saved because the close that follows may overwrite errno.
    const int dupErrno = errno;
    ::close(fd);
    if (high < 0) {
        error = path + ": " + std::strerror(dupErrno);
        return nullptr;
    }
    fd = high;
    img->fd_ = fd;
    img->noteOwnChanges();
    // A successful read-write open is not enough, since root can open a file whose mode denies
    // writing.
    struct stat st;
    // Read-only is the missing owner's write permission, as for files.
    img->writable_ = writable && ::fstat(fd, &st) == 0 && (st.st_mode & S_IWUSR);
    // Locked before the root is listed, so the listing kept for later is not taken in the middle
    // of another boot-deck's write.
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
    // Every tool is looked up, even for a reader, so a missing one stops the open here instead of
    // a write halfway through.
    for (const char* tool : {"mdir", "mattrib", "mcopy", "mdel", "mren", "mmove", "mrd", "mdeltree"}) {
        std::string full = findProgram(tool);
        if (full.empty()) {
            error = std::string("FAT images need mtools (") + tool + " is not on PATH); install the mtools package";
            return nullptr;
        }
        img->tools_[tool] = full;
    }
    // The user's own mtools and locale settings are left out, not just followed by ours: with two
    // entries of one name, a program may well use the first.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "MTOOLS_", 7) != 0 && std::strncmp(*e, "MTOOLSRC=", 9) != 0 && !localeEntry(*e))
            img->env_.push_back(*e);
    // These fix the output that parseDirLine and errorOf read, for example a date that is a single
    // word, and keep a user's mtools configuration from changing it.
    for (const char* v : {"LC_ALL=C", "MTOOLS_NO_VFAT=1", "MTOOLS_LOWER_CASE=0", "MTOOLS_TWENTY_FOUR_HOUR_CLOCK=1",
                          "MTOOLS_DATE_STRING=yyyy-mm-dd", "MTOOLSRC=/dev/null"})
        img->env_.push_back(v);
    // Nothing writes before the first write's checks: for a command about
    // to write, the file system's check runs beside the reads until then,
    // from the root's listing on.
    img->checkEarly_ = checkSoon && !shared && img->writable_;
    int err = 0;
    // This first listing also uses up early_ and checkEarly_, so both must be set before it.
    if (!img->list({}, err)) {
        error = path + ": mtools cannot read the FAT file system (" + where.description + ")";
        return nullptr;
    }
    return img;
}

int FatImage::lock(bool exclusive) {
    // The writer's claim comes before the flock and is kept until destruction, so a second
    // exclusive call does not bind again.
    if (exclusive && writerFd_ < 0) {
        writerFd_ = BindWriter(fd_);
        if (writerFd_ < 0) return errno == EADDRINUSE ? dos::kSharingViolation : DosErrorFromErrno(errno);
    }
    // A reader that becomes the writer ends here: it already has the shared flock and has just
    // gained the claim.
    if (locked_) return 0;
    if (int err = FlockWithin(fd_, LOCK_SH, lockWaitSeconds))
        return err == EWOULDBLOCK ? dos::kSharingViolation : DosErrorFromErrno(err);
    locked_ = true;
    return 0;
}

int FatImage::beginWrite() {
    if (writing_) return 0;
    if (int err = lock(true)) return err;
    // Not atomic: the shared flock goes first, so it is taken again when
    // the readers stay too long.
    if (int err = FlockWithin(fd_, LOCK_EX, lockWaitSeconds)) {
        // Cleared first, because lock() returns at once while locked_ is set and would not take
        // the shared flock again.
        locked_ = false;
        lock(false);
        return err == EWOULDBLOCK ? dos::kSharingViolation : DosErrorFromErrno(err);
    }
    writing_ = true;
    return 0;
}

void FatImage::endWrite() {
    // Gives up exclusiveness alone: locked_ stays set and writerFd_ stays open, so readers get in
    // but another writer does not.
    if (!writing_) return;
    // Nothing else can hold the image while this holds it alone.
    ::flock(fd_, LOCK_SH);
    writing_ = false;
}

FatImage::~FatImage() {
    // The background check is ended before the descriptors close. The scratch folder is emptied
    // before its rmdir, which fails on a folder with files in it.
    dropCheck();
    forgetAll();
    if (scratchFd_ >= 0) {
        clearScratch();
        ::close(scratchFd_);
        ::rmdir(scratchPath_.c_str());
    }
    if (fd_ >= 0) ::close(fd_);
    if (writerFd_ >= 0) ::close(writerFd_);
}

// Made on first need and reused afterwards. A base folder where any step fails is passed over for
// the next, and TMPDIR counts only when it is an absolute path.
int FatImage::scratch() {
    if (scratchFd_ >= 0) return scratchFd_;
    const char* tmp = std::getenv("TMPDIR");
    // Memory first: the files are small and live for one mcopy.
    for (std::string base : {std::string("/dev/shm"), std::string(tmp && *tmp == '/' ? tmp : ""), std::string("/tmp")}) {
        if (base.empty()) continue;
        std::string path = base + "/bootdeck-XXXXXX";
        // mkdtemp writes the chosen name over the X's in place, so `path` names the new folder
        // afterwards.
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
        // Unlinking a folder fails with EISDIR on Linux and EPERM by POSIX, so just these two go
        // on to the folder case. Other errors leave the entry where it is.
        if (::unlinkat(scratchFd_, name.c_str(), 0) == 0 || (errno != EISDIR && errno != EPERM)) continue;
        // The staging folder of a replacement: its files, then itself.
        int sub = ::openat(scratchFd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        if (sub < 0) continue;
        for (const std::string& inner : ListFolder(sub)) ::unlinkat(sub, inner.c_str(), 0);
        ::close(sub);
        ::unlinkat(scratchFd_, name.c_str(), AT_REMOVEDIR);
    }
}

// `name` must be spelled as in the listing, upper case, since it is part of the key. Descriptors
// that readFile handed out are separate and stay usable.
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

// The result points into folders_ and stays valid while other folders are added, but not once this
// folder's entry is dropped. An empty folder gives an empty vector, not null.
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
    // The swap empties early_, so the request is served once at most, even if the listing fails.
    early.swap(early_);
    // Without a scratch folder the early copy is simply left out, and readFile fetches those files
    // when they are asked for.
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
    // The outcomes come in the order of `calls`: mdir, mattrib, then perhaps mcopy. The status of
    // mcopy is not looked at, as keepCopied judges the files that arrived.
    std::vector<Run> runs = finish(children);
    const Run& names = runs[0];
    if (names.status != 0) {
        // What mdir was asked for is the folder itself, so "file not found" here means that the
        // path does not exist.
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
            // The letters before "::/" are the attributes and the text after the last slash is the
            // name. "A  R  ::/SUB/NOTE.TXT" stores 0x20 | 0x01 = 0x21 under NOTE.TXT; letters in
            // the path are not counted.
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
        // When the exact spelling is missing, the first name equal but for letter case is taken.
        // If that fails too, attr stays 0.
        if (a == attrs.end())
            for (auto it = attrs.begin(); it != attrs.end() && a == attrs.end(); ++it)
                if (EqualNoCase(it->first, shown)) a = it;
        if (a != attrs.end()) e.attr = a->second;
        entries.push_back(std::move(e));
    }
    // Stored before keepCopied runs, because that calls find() and so list() for this same folder;
    // without the entry it would start mdir all over again.
    folders_[key] = std::move(entries);
    if (scratchDir >= 0) keepCopied(folder, nullptr);
    return &folders_[key];
}

// Null with error 0 means no such entry or a name DOS refuses; null with an error means the folder
// could not be listed. The name is truncated as DOS does, so "longfilename.text" finds
// LONGFILE.TEX.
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
    // Reopening through /proc gives an independent file position; a dup would share one position
    // among all readers of the kept file.
    if (auto kept = contents_.find(key); kept != contents_.end()) {
        // A descriptor of its own, reading from the start.
        fd = ::open(("/proc/self/fd/" + std::to_string(kept->second)).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) return 0;
        // The kept file could not be reopened, so it is dropped and read from the image again.
        forget(folder, e->name);
    }
    int mem = memoryFile("bootdeck-read");
    if (mem < 0) return DosErrorFromErrno(errno);
    Run r = run("mcopy", {"-n", "-m", dosPath(folder, e->name), kChildPath}, mem);
    struct stat st;
    // A copy whose size differs from the listing counts as failed even when mcopy reports success.
    if (r.status != 0 || ::fstat(mem, &st) != 0 || static_cast<uint64_t>(st.st_size) != size) {
        ::close(mem);
        return r.status != 0 ? errorOf(r, false) : dos::kGeneralFailure;
    }
    ::lseek(mem, 0, SEEK_SET);
    if (size <= kKeptSize) {
        // The duplicate refers to the same memory file the caller receives, so anything written
        // through `fd` would show in later reads. If duplicating fails, the read still succeeds
        // and the file is just not kept.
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
        // The search in `wanted` compares listed names, so "a.txt" and "A.TXT" in one request are
        // copied once.
        if (!e || e->dir || e->longName || e->size > kKeptSize ||
            contents_.count(folderKey(folder) + "\\" + e->name) ||
            std::find(wanted.begin(), wanted.end(), e->name) != wanted.end())
            continue;
        wanted.push_back(e->name);
    }
    if (wanted.empty()) return;
    // A single file goes straight into a memory file, without the scratch folder. Closing fd loses
    // nothing, as contents_ has its own descriptor.
    if (wanted.size() == 1) {
        int fd = -1;
        if (readFile(folder, wanted.front(), fd) == 0) ::close(fd);
        return;
    }
    const int dir = scratch();
    if (dir < 0) return;
    // Remains of an earlier batch could bear the name of a file in this folder and be kept as its
    // contents.
    clearScratch();
    std::vector<std::string> args = {"-n", "-m"};
    for (const std::string& name : wanted) args.push_back(dosPath(folder, name));
    args.push_back(kChildPath);
    // Whatever it copied is kept, even when it failed on some file.
    run("mcopy", args, dir);
    keepCopied(folder, &wanted);
}

// Keeps regular files whose size matches the listing; one that fails a test is skipped without an
// error. Files are deleted from the scratch folder whether kept or not.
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
            // Taken from the copied file, where mcopy -m put the DOS time, and set after the data
            // is written, since writing would change the modification time.
            timespec times[2] = {st.st_atim, st.st_mtim};
            off_t at = 0;
            // An empty file needs no transfer. A short sendfile makes `ok` false, so a partial
            // copy is never kept.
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
