// FatImage's leftovers: what a killed run left in the root, finished or
// dropped at the next start.
#include "platform/drive/fat_image.h"
#include "platform/drive/fat_image_detail.h"

#include <unistd.h>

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
