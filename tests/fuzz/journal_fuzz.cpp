// Arbitrary bytes through the journal's reader: what it accepts names only
// the program's own files, within the sizes, and writes back as a journal
// that reads the same.
#include <cstdlib>
#include <string>

#include "store/config_files.h"
#include "store/journal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ChangeSet changes;
    if (!ReadJournal(bytes, changes).empty()) {
        if (!changes.empty()) std::abort();
        return 0;
    }
    for (const FileChange& c : changes) {
        if (c.name.find_first_of("\\/:*?") != std::string::npos) std::abort();
        if (c.bytes && c.bytes->size() > kJournalFileMost) std::abort();
    }
    ChangeSet again;
    if (!ReadJournal(JournalBytes(changes), again).empty() || again.size() != changes.size()) std::abort();
    for (size_t i = 0; i < changes.size(); ++i)
        if (again[i].name != changes[i].name || again[i].bytes != changes[i].bytes ||
            again[i].keep.has_value() != changes[i].keep.has_value())
            std::abort();
    return 0;
}
