// FatImage's writes: new contents staged beside their targets, read back,
// flushed and moved into place; removals.
#include "platform/drive/fat_image.h"
#include "platform/drive/fat_image_detail.h"

#include <fcntl.h>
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
