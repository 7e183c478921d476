// Drive C: on a FAT image: the drive's operations over FatImage. Files are
// read into memory files and written from them, so reading, writing and
// copying the contents are the folder drive's own code.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <set>

#include "platform/drive/drive.h"
#include "platform/drive/drive_detail.h"
#include "platform/drive/fat_image.h"


// Carries out one drive's operations on image_, returning DOS error codes with 0 for success.
// Names pass through imageName, which checks the folders against the image. imageEntry looks up
// the last component as well, and imageFile also insists on an existing file. Reads get their
// contents through a descriptor from readFile. Writes take two stages: imageCreate gives the
// writer a memory file and a target, and the image changes only when imageCommitAll hands the
// collected files and removals to writeFiles, folder by folder. imageRemove deletes at once.
Drive::~Drive() = default;

int Drive::imageLock(DriveLock mode) {
    const bool exclusive = mode == DriveLock::Exclusive;
    if (int err = image_->lock(exclusive)) return err;
    // What it cannot finish refuses every write after (FatImage::writeCheck).
    if (exclusive) image_->completeLeftovers();
    // Success means only that the lock is held. Leftovers that stay unfinished are not reported
    // here, so reading can go on.
    return 0;
}

// Splits a DOS name into its folder (short names, each one checked) and
// its last component (empty for the root itself).
int Drive::imageName(std::string_view dosName, std::vector<std::string>& folder, std::string& name) const {
    std::vector<std::string> parts;
    if (int err = splitName(dosName, parts, true)) return err;
    // The outputs are cleared only after the split succeeded. A folder that fails further on
    // leaves them partly filled, so callers must not use them after an error.
    folder.clear();
    name.clear();
    if (parts.empty()) return 0;
    name = parts.back();
    parts.pop_back();
    // Each part is looked up inside the folders found so far. For A\B\C.TXT, A is sought in the
    // root and B in {A}, giving folder {A, B} and name C.TXT. The last component is not looked up,
    // so it may be missing.
    for (const auto& part : parts) {
        int err = 0;
        const FatEntry* e = image_->find(folder, part, err);
        // A null entry with no error means the name is absent, so a failed lookup has to be told
        // apart first.
        if (err) return err;
        if (!e || !e->dir) return dos::kPathNotFound;
        folder.push_back(e->name);
    }
    return 0;
}

int Drive::imageChangeDir(std::string_view dosPath) {
    if (HasWildcard(dosPath)) return dos::kPathNotFound;
    std::vector<std::string> folder;
    std::string name;
    if (int err = imageName(dosPath, folder, name)) return err;
    if (!name.empty()) {
        int err = 0;
        const FatEntry* e = image_->find(folder, name, err);
        if (err) return err;
        if (!e || !e->dir) return dos::kPathNotFound;
        folder.push_back(e->name);
    }
    // Reached only after every lookup succeeded, so a failed change keeps the current folder. The
    // root arrives here as an empty list.
    current_ = std::move(folder);
    return 0;
}

// The entry a file name stands for (null when there is none), with its
// folder and short name: a wildcard, a bad path or the folder itself is an
// error.
int Drive::imageEntry(std::string_view dosName, std::vector<std::string>& folder, std::string& name,
                      const FatEntry*& entry) const {
    entry = nullptr;
    if (HasWildcard(dosName)) return dos::kFileNotFound;
    if (int err = imageName(dosName, folder, name)) return err;
    if (name.empty()) return dos::kAccessDenied;
    int err = 0;
    entry = image_->find(folder, name, err);
    // A missing file is still 0 here, with a null entry: imageCreate needs that for new files, and
    // the other callers test the entry themselves.
    return err;
}

// The path is built with slashes and no leading one. A missing NEW.TXT in GAMES gives
// GAMES/NEW.TXT with exists false, while the root gives an empty path with exists true.
ResolvedPath Drive::imageResolve(std::string_view dosName) const {
    ResolvedPath out;
    if (HasWildcard(dosName)) {
        out.error = dos::kFileNotFound;
        return out;
    }
    std::vector<std::string> folder;
    std::string name;
    if ((out.error = imageName(dosName, folder, name))) return out;
    const FatEntry* e = name.empty() ? nullptr : image_->find(folder, name, out.error);
    for (const auto& f : folder) out.path += f + "/";
    out.path += e ? e->name : name;
    if (!out.path.empty() && out.path.back() == '/') out.path.pop_back();
    out.exists = name.empty() || e != nullptr;
    return out;
}

int Drive::imageFindFile(std::string_view dosName) const {
    // With no separator, find_last_of gives npos, and adding 1 wraps to 0, so the whole name is
    // the last component. For C:\GAMES\*.EXE it is *.EXE, and only the part before it must be free
    // of wildcards.
    std::string_view last = dosName.substr(dosName.find_last_of("\\/:") + 1);
    if (HasWildcard(dosName.substr(0, dosName.size() - last.size()))) return dos::kPathNotFound;
    std::vector<std::string> folder;
    std::string name;
    if (int err = imageName(dosName, folder, name)) return err;
    int err = 0;
    const std::vector<FatEntry>* entries = image_->list(folder, err);
    if (!entries) return err;
    if (!HasWildcard(name)) {
        const FatEntry* e = image_->find(folder, name, err);
        return e && !e->dir ? 0 : dos::kFileNotFound;
    }
    // Hidden and system files are found too, as with DOS's search attributes.
    for (const FatEntry& e : *entries)
        if (!e.dir && !FatImage::ScratchName(e.name) && DosPatternMatch(name, e.name)) return 0;
    return dos::kFileNotFound;
}

// On 0 the entry is non-null and not a folder, which lets callers read its fields without another
// test.
int Drive::imageFile(std::string_view dosName, std::vector<std::string>& folder, const FatEntry*& entry) const {
    std::string name;
    if (int err = imageEntry(dosName, folder, name, entry)) return err;
    if (!entry) return dos::kFileNotFound;
    return entry->dir ? dos::kAccessDenied : 0;
}

int Drive::imageOpenRead(std::string_view dosName, DriveReader& file) {
    std::vector<std::string> folder;
    const FatEntry* e = nullptr;
    if (int err = imageFile(dosName, folder, e)) return err;
    // Copied now, so nothing after readFile has to look through the entry pointer.
    const uint8_t attr = e->attr;
    file.fd_.reset();
    if (int err = hook(DriveCall::Open)) return err;
    int fd = -1;
    if (int err = image_->readFile(folder, e->name, fd)) return err;
    // Ownership passes to the reader before fstat, so a failure there does not leak the
    // descriptor.
    file.fd_.reset(fd);
    struct stat st;
    if (::fstat(fd, &st) != 0) return DosErrorFromErrno(errno);
    file.size = st.st_size;
    // The mode is made up from the one read-only bit. imageCommitAll turns it back: 0444 lacks
    // 0200 and becomes read-only again, 0644 does not.
    file.stamp.mode = attr & fatattr::kReadOnly ? 0444 : 0644;
    file.stamp.atime = st.st_mtim;
    file.stamp.mtime = st.st_mtim;
    file.stamp.attributes = attr;
    return 0;
}

int Drive::imageCreate(std::string_view dosName, DriveWriter& file) {
    file.discard();
    std::vector<std::string> folder;
    std::string name;
    const FatEntry* e = nullptr;
    if (int err = imageEntry(dosName, folder, name, e)) return err;
    if (e && (e->dir || (e->attr & fatattr::kReadOnly))) return dos::kAccessDenied;
    // An existing file keeps the name stored in the image; only a new one has a short name
    // derived, and an empty result is refused below.
    const std::string target = e ? e->name : FatImage::ShortName(name);
    if (target.empty()) return dos::kPathNotFound;
    if (!image_->writable()) return dos::kWriteProtected;
    if (int err = hook(DriveCall::Open)) return err;
    // The contents gather in memory, so an existing file stays as it is until the commit.
    // Close-on-exec keeps the descriptor out of programs started meanwhile.
    int fd = ::memfd_create("bootdeck-write", MFD_CLOEXEC);
    if (fd < 0) return DosErrorFromErrno(errno);
    file.fd_.reset(fd);
    file.direct_ = false;
    file.image_ = true;
    // Folder, target and attributes are kept in the writer, so the commit does not resolve the
    // name again.
    file.folder_ = std::move(folder);
    file.target_ = target;
    // A replaced file keeps its hidden and system bits.
    file.attr_ = e ? e->attr & (fatattr::kHidden | fatattr::kSystem) : 0;
    return 0;
}

void Drive::imageCommitAll(std::vector<Commit>& files, std::vector<Removal>& removals) {
    // The files of each folder go to the image together, in their order,
    // with the deletions of that folder; what each one became, by folder.
    std::map<std::vector<std::string>, std::vector<FatWrite>> writes;
    // Runs parallel to writes: entry i of a folder's batch reports to pointer i. The pointers lead
    // into files and removals, so neither vector may be resized before the results are copied
    // back.
    std::map<std::vector<std::string>, std::vector<int*>> results;
    for (Commit& c : files) {
        DriveWriter& file = *c.file;
        int err = 0;
        uint8_t attr = file.attr_;
        if (c.stamp) {
            // A stamp replaces the attributes noted by imageCreate, including the bits kept from a
            // replaced file.
            attr = c.stamp->attributes & (fatattr::kHidden | fatattr::kSystem);
            if ((c.stamp->mode & 0200) == 0) attr |= fatattr::kReadOnly;
            timespec times[2] = {c.stamp->atime, c.stamp->mtime};
            err = hook(DriveCall::Time);
            if (!err && ::futimens(file.fd_.get(), times) != 0) err = DosErrorFromErrno(errno);
        }
        if (!err) err = hook(DriveCall::Rename);
        c.error = err;
        // A file that fails here is left out of its batch; the others still go ahead.
        if (err) continue;
        writes[file.folder_].push_back({file.target_, file.fd_.get(), c.stamp != nullptr, attr});
        results[file.folder_].push_back(&c.error);
    }
    // Removals are looked up before any batch is written, so each must name an entry that exists
    // before this commit.
    for (Removal& r : removals) {
        std::vector<std::string> folder;
        std::string name;
        const FatEntry* e = nullptr;
        r.error = imageEntry(r.name, folder, name, e);
        if (!r.error && !e) r.error = dos::kFileNotFound;
        if (!r.error && !image_->writable()) r.error = dos::kWriteProtected;
        if (!r.error) r.error = hook(DriveCall::Remove);
        if (r.error) continue;
        // A descriptor of -1 marks a deletion in the batch.
        writes[folder].push_back({e->name, -1});
        results[folder].push_back(&r.error);
    }
    for (auto& [folder, batch] : writes) {
        image_->writeFiles(folder, batch);
        for (size_t i = 0; i < batch.size(); ++i) *results[folder][i] = batch[i].error;
    }
    // The batches hold the writers' bare descriptors, so the writers are let go only after the
    // last writeFiles. Those whose file failed are discarded too.
    for (Commit& c : files) {
        c.file->discard();
        c.file->image_ = false;
    }
}

// True when imageCommitAll would need a single writeFiles call: all names lie in one folder and no
// two share a short name. Writing A\X.TXT and removing A\Y.TXT qualifies; removing B\Y.TXT instead
// does not.
bool Drive::writesAsOne(const std::vector<std::string>& written, const std::vector<std::string>& removed) const {
    if (!image_ || written.empty()) return false;
    std::optional<std::vector<std::string>> in;
    std::set<std::string> targets;
    // Both lists share one set of targets, so writing and removing the same file also gives false.
    for (const auto* names : {&written, &removed}) {
        for (const std::string& dosName : *names) {
            std::vector<std::string> folder;
            std::string name;
            if (HasWildcard(dosName) || imageName(dosName, folder, name) || name.empty()) return false;
            if (in && *in != folder) return false;
            in = std::move(folder);
            // Two names of one file are written one at a time.
            if (!targets.insert(FatImage::ShortName(name)).second) return false;
        }
    }
    return true;
}

int Drive::imageFileSize(std::string_view dosName, int64_t& size) const {
    std::vector<std::string> folder;
    const FatEntry* e = nullptr;
    if (int err = imageFile(dosName, folder, e)) return err;
    size = static_cast<int64_t>(e->size);
    return 0;
}

// Grouping by folder makes one readFiles call serve all the names in it. Names that fail to
// resolve, are missing or are folders are skipped without an error.
void Drive::imagePrefetch(const std::vector<std::string>& dosNames) {
    std::map<std::vector<std::string>, std::vector<std::string>> byFolder;
    for (const std::string& dosName : dosNames) {
        std::vector<std::string> folder;
        std::string name;
        const FatEntry* e = nullptr;
        if (imageEntry(dosName, folder, name, e) == 0 && e && !e->dir) byFolder[folder].push_back(e->name);
    }
    for (const auto& [folder, names] : byFolder) image_->readFiles(folder, names);
}

int Drive::imageRemove(std::string_view dosName) {
    std::vector<std::string> folder;
    std::string name;
    const FatEntry* e = nullptr;
    if (int err = imageEntry(dosName, folder, name, e)) return err;
    if (!e) return dos::kFileNotFound;
    if (e->dir || (e->attr & fatattr::kReadOnly)) return dos::kAccessDenied;
    // Tested after the entry, so a missing file on a write-protected image is reported as not
    // found.
    if (!image_->writable()) return dos::kWriteProtected;
    if (int err = hook(DriveCall::Remove)) return err;
    return image_->remove(folder, e->name);
}
