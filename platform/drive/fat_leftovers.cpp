// FatImage's leftovers: what a killed run left in the root, finished or
// dropped at the next start.
#include "platform/drive/fat_image.h"
#include "platform/drive/fat_image_detail.h"

#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>

#include "codes/dos_errors.h"

using namespace fat;

namespace {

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

bool FatImage::mayPlace(std::string_view name) const {
    return !ScratchName(name) && !ShortName(name).empty() && (!ownName || ownName(name));
}

int FatImage::finishStaging(const Folder& folder) {
    int error = 0;
    const std::vector<FatEntry>* entries = list(folder, error);
    if (!entries) return error;
    std::vector<FatEntry> found;
    for (const FatEntry& e : *entries)
        if (e.name == kFatTempName || e.name == kFatDoneName) found.push_back(e);
    for (const FatEntry& e : found) {
        if (e.dir && e.name == kFatDoneName) {
            if (int err = rollForward(folder)) return err;
            continue;
        }
        // Not recorded whole (or no staging at all): dropped.
        Run r = run(e.dir ? "mdeltree" : "mdel", {dosPath(folder, e.name)});
        forgetFolder(folder);
        if (r.status != 0) return errorOf(r, true);
    }
    return 0;
}

// A staging recorded whole: every file moved over its target, then the
// folder goes. Only names the program writes itself are moved; a folder
// holding any other (planted, perhaps) is dropped without a move.
int FatImage::rollForward(const Folder& folder) {
    Folder done = folder;
    done.push_back(kFatDoneName);
    int error = 0;
    const std::vector<FatEntry>* staged = list(done, error);
    if (!staged) return error;
    std::vector<std::string> move = {"-D", "o"};
    std::string foreign;
    // The files the write deletes, listed in the folder.
    std::vector<std::string> gone;
    const bool listed = std::any_of(staged->begin(), staged->end(),
                                    [](const FatEntry& e) { return !e.dir && e.name == kFatGoneName; });
    if (listed) {
        int fd = -1;
        std::string text;
        if (int err = readFile(done, kFatGoneName, fd)) return err;
        char buf[4096];
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
        ::close(fd);
        for (std::string_view rest = text; !rest.empty();) {
            size_t end = rest.find('\n');
            std::string_view line = rest.substr(0, end);
            rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
            while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
            if (line.empty()) continue;
            if (ShortName(line) != line || !mayPlace(line))
                foreign += (foreign.empty() ? "" : ", ") + std::string(line);
            else
                gone.emplace_back(line);
        }
        // A list whose contents were cut off cannot be told from a short one.
        if (!text.empty() && text.back() != '\n') foreign += (foreign.empty() ? "" : ", ") + std::string(kFatGoneName);
    }
    // A name both staged and listed is no write of this program's. The
    // listing is looked up again: reading the list may have replaced it.
    error = 0;
    staged = list(done, error);
    if (!staged) return error;
    for (const FatEntry& e : *staged) {
        if (!e.dir && e.name == kFatGoneName) continue;
        if (std::find(gone.begin(), gone.end(), e.name) != gone.end())
            foreign += (foreign.empty() ? "" : ", ") + e.name;
        else if (e.dir || e.longName || !mayPlace(e.name))
            foreign += (foreign.empty() ? "" : ", ") + e.name;
        else
            move.push_back(dosPath(done, e.name));
    }
    if (!foreign.empty()) {
        noteOnce(path_ + ": a finished write left in " + kFatDoneName + " names files this program never writes (" +
                 foreign + "); nothing of it was put in place and the folder was removed");
        move.resize(2);
    }
    if (move.size() > 2) {
        move.push_back(dosPath(folder, ""));
        Run r = run("mmove", move);
        forgetFolder(folder);
        forgetFolder(done);
        if (r.status != 0) return errorOf(r, true);
    }
    // The deletions (of files still there), then the folder and its list.
    std::vector<std::string> drop;
    if (foreign.empty()) {
        for (const std::string& name : gone) {
            error = 0;
            const FatEntry* e = find(folder, name, error);
            if (e && !e->dir) drop.push_back(dosPath(folder, name));
        }
        for (const std::string& name : gone) forget(folder, name);
    }
    drop.push_back(dosPath(folder, kFatDoneName));
    Run r = run(foreign.empty() && !listed ? "mrd" : "mdeltree", drop);
    forgetFolder(folder);
    forgetFolder(done);
    return r.status == 0 ? 0 : errorOf(r, true);
}

int FatImage::completeLeftovers() {
    int error = 0;
    if (!writable_) return 0;
    if (int err = checkStillNamed()) return err;
    const std::vector<FatEntry>* entries = list({}, error);
    if (!entries) {
        refusal_ = path_ + ": its root folder could not be read for what a killed run left, so nothing is written";
        return leftoverError_ = error;
    }
    std::vector<std::string> temps;
    bool journal = false, stage = false;
    for (const FatEntry& e : *entries) {
        if (!ScratchName(e.name)) continue;
        if (e.dir && (e.name == kFatTempName || e.name == kFatDoneName))
            stage = true;
        else if (e.name == kFatJournalName)
            journal = true;
        else if (!e.dir)
            temps.push_back(e.name);
    }
    if (temps.empty() && !journal && !stage) return 0;
    if (int err = beginWrite()) {
        refusal_ = path_ + ": what a killed run left in the root could not be finished while another boot-deck "
                           "reads the image, so nothing is written; try again";
        return leftoverError_ = err;
    }
    // Only on an image the check passed, or whose findings a killed write
    // of its own explains; what cannot be finished refuses every write.
    if (int err = checkFileSystem(true)) return leftoverError_ = err;
    int first = finishTemporaries(temps, journal);
    if (int err = finishStaging({}); err && !first) first = err;
    forgetFolder({});
    forgetAll();
    if (int synced = sync(); synced && !first) first = synced;
    if (first) {
        refusal_ = path_ + ": what a killed run left in the root (" + kFatTempName + ", " + kFatDoneName +
                   ") could not be finished, so nothing more is written to the image";
        return leftoverError_ = first;
    }
    // Checked again before the next write: the file system as finished here.
    const bool found = checkOutcome_ == Checked::Found;
    dropCheck();
    if (found) {
        if (int err = checkFileSystem(); err == 0)
            noteOnce(path_ + ": finished what a killed write left; the file system checks clean now");
    }
    return 0;
}

// Temporary files and their record of names, as runs before the staging
// folder left them: a temporary file whose target is gone takes its name
// (one the program writes itself), the others go.
int FatImage::finishTemporaries(const std::vector<std::string>& temps, bool journal) {
    int error = 0;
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
    std::vector<std::string> drop;
    std::set<std::string> named;
    for (const std::string& temp : temps) {
        auto t = targets.find(temp);
        const bool gone = t != targets.end() && mayPlace(t->second) && !named.count(t->second) &&
                          find({}, t->second, error) == nullptr;
        if (gone) {
            note(run("mren", {dosPath({}, temp), t->second}));
            named.insert(t->second);
        } else {
            drop.push_back(dosPath({}, temp));
        }
    }
    if (journal) drop.push_back(dosPath({}, kFatJournalName));
    if (!drop.empty()) note(run("mdel", drop));
    forgetFolder({});
    return first;
}
