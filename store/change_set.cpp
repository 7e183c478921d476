#include "store/change_set.h"

#include <cctype>
#include <charconv>
#include <algorithm>
#include <map>

#include "codes/dos_errors.h"
#include "services/file_services.h"
#include "services/library_state.h"
#include "store/config_files.h"

std::string FileFault(const std::string& name, int err) {
    if (IsSpecialFile(name)) return name + ": not a regular file (a device, FIFO or socket is never written)";
    return name + ": " + ErrorText(static_cast<int16_t>(err));
}

namespace {

constexpr std::string_view kMagic = "BOOT-DECK JOURNAL 1\r\n";
constexpr std::string_view kEnd = "END\r\n";



// Puts the files of a set in place as one batch (on an image a few mtools
// processes for them all). Where a name comes more than once, its last
// change alone is made: the files end as the changes one after the other
// would leave them.
ChangeResult MakeAtOnce(const ChangeSet& changes) {
    std::map<std::string, size_t> last;
    for (size_t i = 0; i < changes.size(); ++i) {
        std::string upper = changes[i].name;
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        last[upper] = i;
    }
    std::vector<size_t> kept;
    for (const auto& [name, i] : last) kept.push_back(i);
    std::sort(kept.begin(), kept.end());
    std::vector<FileBatchItem> batch;
    for (size_t i : kept) {
        const FileChange& c = changes[i];
        if (c.bytes)
            batch.push_back({c.name, std::string_view(*c.bytes)});
        else if (FileExists(c.name))
            batch.push_back({c.name, std::nullopt});
        else if (LastError())
            return {ChangeOutcome::HalfDone, FileFault(c.name, LastError())};
    }
    ChangeFiles(batch);
    for (const FileBatchItem& b : batch)
        if (b.error) return {ChangeOutcome::HalfDone, FileFault(b.name, b.error)};
    return {};
}

// Puts each file of the set in place; every step can be made again.
ChangeResult Make(const ChangeSet& changes) {
    if (changes.size() > 1) return MakeAtOnce(changes);
    for (const FileChange& c : changes) {
        int err = 0;
        if (c.bytes) {
            err = ReplaceFile(c.name, *c.bytes);
        } else if (FileExists(c.name)) {
            err = DeleteFile(c.name) == 0 ? 0 : LastError();
        } else {
            err = LastError();
        }
        if (err) return {ChangeOutcome::HalfDone, FileFault(c.name, err)};
    }
    return {};
}

bool ReadLine(const std::string& bytes, size_t& at, std::string& line) {
    const size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) return false;
    line = bytes.substr(at, end - at);
    at = end + 2;
    return true;
}

}  // namespace

std::string JournalBytes(const ChangeSet& changes) {
    std::string out(kMagic);
    for (const FileChange& c : changes) {
        if (c.bytes) {
            out += "W " + std::to_string(c.bytes->size()) + " " + c.name + "\r\n";
            out += *c.bytes;
            out += "\r\n";
        } else {
            out += "D " + c.name + "\r\n";
        }
    }
    out += kEnd;
    return out;
}

bool ParseJournal(const std::string& bytes, ChangeSet& changes) {
    changes.clear();
    if (bytes.compare(0, kMagic.size(), kMagic) != 0) return false;
    size_t at = kMagic.size();
    std::string line;
    while (ReadLine(bytes, at, line)) {
        if (line == "END") return at == bytes.size();
        if (line.size() > 2 && line.compare(0, 2, "D ") == 0) {
            changes.push_back({line.substr(2), std::nullopt});
            continue;
        }
        if (line.size() < 4 || line.compare(0, 2, "W ") != 0) return false;
        size_t size = 0;
        const char* first = line.data() + 2;
        const auto [next, ec] = std::from_chars(first, line.data() + line.size(), size);
        if (ec != std::errc() || next == line.data() + line.size() || *next != ' ' || next + 1 == line.data() + line.size())
            return false;
        if (bytes.size() - at < size + 2 || bytes.compare(at + size, 2, "\r\n") != 0) return false;
        changes.push_back({std::string(next + 1, static_cast<size_t>(line.data() + line.size() - (next + 1))), bytes.substr(at, size)});
        at += size + 2;
    }
    return false;
}

ChangeResult ApplyChanges(const ChangeSet& changes) {
    for (const FileChange& c : changes) {
        if (!c.bytes && !FileExists(c.name)) {
            if (LastError()) return {ChangeOutcome::NotStarted, FileFault(c.name, LastError())};
            continue;
        }
        if (int err = CheckReplaceable(c.name)) return {ChangeOutcome::NotStarted, FileFault(c.name, err)};
    }
    if (changes.size() == 1) {
        ChangeResult r = Make(changes);
        if (r.outcome == ChangeOutcome::HalfDone) r.outcome = ChangeOutcome::NotStarted;
        return r;
    }
    if (int err = ReplaceFile(kJournalFile, JournalBytes(changes)))
        return {ChangeOutcome::NotStarted, FileFault(kJournalFile, err)};
    ChangeResult r = Make(changes);
    if (r.outcome != ChangeOutcome::Done) return r;
    if (DeleteFile(kJournalFile) != 0) return {ChangeOutcome::HalfDone, FileFault(kJournalFile, LastError())};
    return r;
}

bool ChangesPending() { return FileExists(kJournalFile) != 0; }

ChangeResult FinishPendingChanges() {
    if (!ChangesPending()) return {};
    std::string bytes;
    if (int err = ReadWholeFile(kJournalFile, bytes)) return {ChangeOutcome::HalfDone, FileFault(kJournalFile, err)};
    ChangeSet changes;
    if (ParseJournal(bytes, changes)) {
        ChangeResult r = Make(changes);
        if (r.outcome != ChangeOutcome::Done) return r;
    }
    if (DeleteFile(kJournalFile) != 0) return {ChangeOutcome::HalfDone, FileFault(kJournalFile, LastError())};
    return {};
}
