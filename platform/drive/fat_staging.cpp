// FatImage's writes: new contents staged beside their targets, read back,
// flushed and moved into place; removals.
#include "platform/drive/fat_image.h"
#include "platform/drive/fat_image_detail.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "codes/dos_errors.h"
#include "platform/drive/host_errors.h"

using namespace fat;

namespace {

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

}  // namespace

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

int FatImage::sync() const {
    if (syncErrno) return DosErrorFromErrno(syncErrno);
    int rc;
    do rc = ::fdatasync(fd_);
    while (rc != 0 && errno == EINTR);
    return rc == 0 ? 0 : DosErrorFromErrno(errno);
}

int FatImage::writeFile(const Folder& folder, std::string_view name, int fd, bool keepTime, uint8_t attr) {
    std::vector<FatWrite> one = {{std::string(name), fd, keepTime, attr}};
    writeFiles(folder, one);
    return one.front().error;
}

std::vector<FatImage::Staged> FatImage::stagedFiles(const Folder& folder, std::vector<FatWrite>& files,
                                                    std::vector<Staged>& gone) {
    std::vector<Staged> items;
    for (FatWrite& f : files) {
        f.error = 0;
        Staged item{&f, ShortName(f.name)};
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
        if (f.fd < 0) {
            if (old) gone.push_back(std::move(item));
            continue;
        }
        struct stat st;
        if (::fstat(f.fd, &st) != 0) {
            f.error = DosErrorFromErrno(errno);
            continue;
        }
        item.extra = f.attr & (fatattr::kReadOnly | fatattr::kHidden | fatattr::kSystem);
        item.fresh = old == nullptr;
        item.size = static_cast<uint64_t>(st.st_size);
        items.push_back(std::move(item));
    }
    return items;
}

// The files of a write go to the image together: staged under their
// targets' names in kFatTempName, read back, given their attributes and
// flushed; the folder renamed kFatDoneName, the record that the staging is
// whole; one mmove over the old files; the folder removed. Until the rename
// a killed run's staging is dropped whole, after it moved into place whole
// (finishStaging), so the files are all old or all new.
void FatImage::writeFiles(const Folder& folder, std::vector<FatWrite>& files) {
    std::vector<Staged> gone;
    std::vector<Staged> items = stagedFiles(folder, files, gone);
    if (items.empty() && gone.empty()) return;
    auto failAll = [&](int err) {
        for (Staged& i : items) i.file->error = err;
        for (Staged& i : gone) i.file->error = err;
    };
    if (int err = writeCheck()) return failAll(err);
    std::set<std::string> targets;
    for (const Staged& i : items) targets.insert(i.target);
    for (const Staged& i : gone) targets.insert(i.target);
    // One named twice: one at a time, in their order.
    if (targets.size() != items.size() + gone.size()) {
        for (FatWrite& f : files) {
            if (f.error) continue;
            std::vector<FatWrite> one = {f};
            writeFiles(folder, one);
            f.error = one.front().error;
        }
        return;
    }
    if (items.empty()) return removeAll(folder, gone);
    // What an earlier write left here is finished first, as a start would.
    if (int err = finishStaging(folder)) return failAll(err);
    for (const Staged& i : items) forget(folder, i.target);
    if (items.size() == 1 && gone.empty() && items.front().fresh) return writeNewAlone(folder, items.front());
    // The kept listing is kept through the steps (keepWritten) and read
    // anew after a failed one.
    // The deletions are staged too, as a list: a start that finds the
    // staging recorded whole makes them with the moves.
    OwnedFd goneList;
    if (!gone.empty()) {
        std::string names;
        for (const Staged& i : gone) names += i.target + "\r\n";
        goneList.reset(::memfd_create("bootdeck-gone", MFD_CLOEXEC));
        if (goneList.get() < 0 || ::write(goneList.get(), names.data(), names.size()) != static_cast<ssize_t>(names.size()))
            return failAll(dos::kGeneralFailure);
    }
    if (int err = stageFiles(folder, items, goneList.get())) {
        if (!stopAfterFault) dropStaging(folder);
        forgetFolder(folder);
        return failAll(err);
    }
    if (int err = makeStagingWhole(folder, items, goneList.get())) {
        if (!stopAfterFault) dropStaging(folder);
        forgetFolder(folder);
        return failAll(err);
    }
    if (int err = moveStaged(folder, items, gone)) {
        // Whole and recorded: the next write or start moves what is left.
        forgetFolder(folder);
        for (Staged& i : items)
            if (!i.file->error) i.file->error = err;
        for (Staged& i : gone)
            if (!i.file->error) i.file->error = err;
        return;
    }
    keepWritten(folder, items, gone);
}

void FatImage::writeNewAlone(const Folder& folder, Staged& item) {
    // A start drops a temporary file it finds (no record names it).
    const std::string temp = std::string(kFatTempName).insert(6, "1");   // BD~NEW1.$$$
    const int dir = scratch();
    int err = dir < 0 ? dos::kGeneralFailure : 0;
    if (!err) {
        clearScratch();
        if (!copyToFolder(item.file->fd, dir, temp, item.file->keepTime)) err = dos::kGeneralFailure;
    }
    Run r;
    if (!err) {
        r = run("mcopy", {"-o", "-m", std::string(kChildPath) + "/" + temp, dosPath(folder, temp)}, dir);
        clearScratch();
        if (r.status != 0) err = errorOf(r, true);
    }
    int synced = 0;
    if (!err) err = verifyWritten(folder, {{temp, item.file->fd}}, [&] { if (!item.extra) synced = sync(); });
    if (!err && item.extra) {
        std::vector<std::string> args;
        if (item.extra & fatattr::kReadOnly) args.push_back("+r");
        if (item.extra & fatattr::kHidden) args.push_back("+h");
        if (item.extra & fatattr::kSystem) args.push_back("+s");
        args.push_back(dosPath(folder, temp));
        if ((r = run("mattrib", args)).status != 0) err = errorOf(r, true);
        if (!err) synced = sync();
    }
    if (!err) err = synced;
    if (!err) {
        r = run("mren", {dosPath(folder, temp), item.target});
        if (r.status != 0) err = errorOf(r, true);
    }
    if (!err) err = sync();
    if (err) {
        if (!stopAfterFault) run("mdel", {dosPath(folder, temp)});
        forgetFolder(folder);
        item.file->error = err;
        return;
    }
    keepWritten(folder, {item}, {});
}

int FatImage::stageFiles(const Folder& folder, const std::vector<Staged>& items, int gone) {
    // The new contents as files of a folder kFatTempName of the scratch
    // folder, copied into the image as a folder in one mcopy.
    const int dir = scratch();
    if (dir < 0) return dos::kGeneralFailure;
    clearScratch();
    OwnedFd staging;
    if (::mkdirat(dir, kFatTempName, 0700) == 0)
        staging.reset(::openat(dir, kFatTempName, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
    if (staging.get() < 0) return dos::kGeneralFailure;
    bool staged = true;
    for (const Staged& i : items)
        staged = staged && copyToFolder(i.file->fd, staging.get(), i.target, i.file->keepTime);
    if (gone >= 0) staged = staged && copyToFolder(gone, staging.get(), kFatGoneName, false);
    if (!staged) {
        clearScratch();
        return dos::kGeneralFailure;
    }
    Run r = run("mcopy", {"-o", "-m", "-s", std::string(kChildPath) + "/" + kFatTempName, dosPath(folder, "")}, dir);
    clearScratch();
    return r.status == 0 ? 0 : errorOf(r, true);
}

int FatImage::makeStagingWhole(const Folder& folder, const std::vector<Staged>& items, int gone) {
    Folder stage = folder;
    stage.push_back(kFatTempName);
    // Each file read back, all in one mcopy: no success for bytes mtools did
    // not store. Without attributes to set, nothing more is written before
    // the flush, which then runs while they are read.
    std::vector<std::pair<std::string, int>> written;
    for (const Staged& i : items) written.emplace_back(i.target, i.file->fd);
    if (gone >= 0) written.emplace_back(kFatGoneName, gone);
    const bool flags = std::any_of(items.begin(), items.end(), [](const Staged& i) { return i.extra != 0; });
    int synced = 0;
    std::function<void()> flushNow;
    if (!flags) flushNow = [&] { synced = sync(); };
    if (int err = verifyWritten(stage, written, flushNow)) return err;
    for (uint8_t extra : {1, 2, 3, 4, 5, 6, 7}) {
        std::vector<std::string> args;
        for (const Staged& i : items)
            if (i.extra == extra) args.push_back(dosPath(stage, i.target));
        if (args.empty()) continue;
        if (extra & fatattr::kSystem) args.insert(args.begin(), "+s");
        if (extra & fatattr::kHidden) args.insert(args.begin(), "+h");
        if (extra & fatattr::kReadOnly) args.insert(args.begin(), "+r");
        if (Run r = run("mattrib", args); r.status != 0) return errorOf(r, true);
    }
    if (flags) synced = sync();
    if (synced) return synced;
    // The record: one directory entry renamed, in one sector, and on the
    // disk before an old file goes.
    Run r = run("mren", {dosPath(folder, kFatTempName), kFatDoneName});
    forgetFolder(stage);
    if (r.status != 0) return errorOf(r, true);
    return sync();
}

int FatImage::moveStaged(const Folder& folder, std::vector<Staged>& items, std::vector<Staged>& gone) {
    Folder done = folder;
    done.push_back(kFatDoneName);
    // One process deletes the old files and moves the new ones in; what it
    // leaves is tried once more.
    std::vector<Staged*> left;
    for (Staged& i : items) left.push_back(&i);
    Run r;
    for (int attempt = 0; attempt < 2 && !left.empty(); ++attempt) {
        std::vector<std::string> move = {"-D", "o"};
        for (const Staged* i : left) move.push_back(dosPath(done, i->target));
        move.push_back(dosPath(folder, ""));
        r = run("mmove", move);
        forgetFolder(done);
        if (r.status == 0) break;
        forgetFolder(folder);
        if (stopAfterFault) return errorOf(r, true);
        int err = 0;
        const std::vector<FatEntry>* still = list(done, err);
        if (!still) return errorOf(r, true);
        std::erase_if(left, [&](const Staged* i) {
            return std::none_of(still->begin(), still->end(), [&](const FatEntry& e) { return e.name == i->target; });
        });
        if (left.empty()) r.status = 0;
    }
    if (r.status != 0) {
        for (Staged* i : left) i->file->error = errorOf(r, true);
        return errorOf(r, true);
    }
    // The files deleted with the change, then the folder and its list of
    // them, in one process.
    if (gone.empty()) {
        r = run("mrd", {dosPath(folder, kFatDoneName)});
    } else {
        std::vector<std::string> args;
        for (const Staged& i : gone) args.push_back(dosPath(folder, i.target));
        for (const Staged& i : gone) forget(folder, i.target);
        args.push_back(dosPath(folder, kFatDoneName));
        r = run("mdeltree", args);
    }
    forgetFolder(done);
    int err = r.status != 0 ? errorOf(r, true) : 0;
    if (int synced = sync(); synced && !err) err = synced;
    return err;
}

void FatImage::keepWritten(const Folder& folder, const std::vector<Staged>& items, const std::vector<Staged>& gone) {
    // The kept listing follows (one dropped on the way is read anew).
    auto listed = folders_.find(folderKey(folder));
    if (listed == folders_.end()) return;
    std::vector<FatEntry>& entries = listed->second;
    auto named = [](const std::vector<Staged>& list, const std::string& name) {
        return std::any_of(list.begin(), list.end(), [&](const Staged& i) { return i.target == name; });
    };
    std::erase_if(entries, [&](const FatEntry& e) {
        return ScratchName(e.name) || named(items, e.name) || named(gone, e.name);
    });
    for (const Staged& i : items)
        entries.push_back({i.target, false, static_cast<uint8_t>(i.extra | fatattr::kArchive), i.size});
}

void FatImage::dropStaging(const Folder& folder) {
    run("mdeltree", {dosPath(folder, kFatTempName)});
    forgetFolder(folder);
    Folder stage = folder;
    stage.push_back(kFatTempName);
    forgetFolder(stage);
}

void FatImage::forgetFolder(const Folder& folder) { folders_.erase(folderKey(folder)); }

void FatImage::removeAll(const Folder& folder, std::vector<Staged>& gone) {
    if (int err = finishStaging(folder)) {
        for (Staged& i : gone) i.file->error = err;
        return;
    }
    std::vector<std::string> args;
    for (const Staged& i : gone) {
        forget(folder, i.target);
        args.push_back(dosPath(folder, i.target));
    }
    Run r = run("mdel", args);
    int err = r.status != 0 ? errorOf(r, true) : sync();
    if (err) {
        forgetFolder(folder);
        for (Staged& i : gone) i.file->error = err;
        return;
    }
    keepWritten(folder, {}, gone);
}

int FatImage::remove(const Folder& folder, std::string_view name) {
    int error = 0;
    const FatEntry* e = find(folder, name, error);
    if (error) return error;
    if (!e) return dos::kFileNotFound;
    std::vector<FatWrite> one = {{std::string(name), -1}};
    writeFiles(folder, one);
    return one.front().error;
}
