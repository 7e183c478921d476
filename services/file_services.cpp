/*
 * Queries, reads, copies, writes and deletes files on the host's drive, with an overlay in the
 * library state that can stand in for the drive when a bare name is read. Writing goes through a
 * DriveWriter: create, then write or copyData, then commit, or abandon on failure. Batches prepare
 * their files first, hand the commits over in one call and carry each result back to its item by
 * index. StagedCopy splits the same path in two, so that a caller can commit later. The int16_t
 * functions report through LastError; those returning int do not set it themselves.
 */
#include "services/file_services.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <vector>

#include "platform/drive/drive.h"
#include "platform/drive/fat_image.h"
#include "platform/platform.h"
#include "services/library_state.h"

namespace {

// Block sizes in units of 16 bytes, as passed to ObtainBlock: 65520 / 16 = 4095 and 16384 / 16 =
// 1024.
constexpr uint16_t kLargeCopyUnits = 65520 / 16;
constexpr uint16_t kSmallCopyUnits = 16384 / 16;
constexpr size_t kScratchSize = 1024;

// Keeps the first error of an operation.
struct FirstError {
    int code = 0;
    // Returns whether this call brought an error, even when an earlier one is kept: note(5) then
    // note(3) both return true and code stays 5; note(0) returns false.
    bool note(int err) {
        if (err && !code) code = err;
        return err != 0;
    }
};

// Turns the kept error into the 0 or -1 result. LastError is written on success too, so a stale
// code does not survive.
int16_t Finish(const FirstError& e) {
    SetLastError(static_cast<int16_t>(e.code));
    return e.code ? -1 : 0;
}

Drive& TheDrive() { return Host().drive(); }

// The copy buffer: a block from the library's table, else the scratch area.
struct CopyBuffer {
    uint16_t handle = 0;
    std::array<char, kScratchSize> scratch{};
    char* data = scratch.data();
    size_t size = scratch.size();

    CopyBuffer() {
        // Tries the large block, then the small one. If both are refused, handle stays 0 and data
        // and size still describe the 1024-byte scratch area, so a copy can go on with less
        // memory.
        for (uint16_t units : {kLargeCopyUnits, kSmallCopyUnits}) {
            handle = ObtainBlock(units);
            if (!handle) continue;
            std::vector<uint8_t>* bytes = BlockBytes(handle);
            data = reinterpret_cast<char*>(bytes->data());
            size = bytes->size();
            return;
        }
    }
    ~CopyBuffer() {
        if (handle) ReleaseBlock(handle);
    }
    // data may point into this object's own scratch, and the destructor releases handle. A
    // member-wise copy would point into another object and release the block twice.
    CopyBuffer(const CopyBuffer&) = delete;
    CopyBuffer& operator=(const CopyBuffer&) = delete;
};

// One row of the table that ErrorText searches from the top. The row with code 0 ends the search
// and carries the fallback text, so it must stay last; rows placed after it would not be found.
struct ErrorEntry {
    int16_t code;
    const char* text;
};

// Device codes 1 to 12 share the texts of DOS errors 276 to 287, 15 that of 290.
constexpr ErrorEntry kErrorTexts[] = {
    {1, "Invalid drive or device number"},
    {276, "Invalid drive or device number"},
    {2, "Drive or device not ready (no disk, door open, etc)"},
    {277, "Drive or device not ready (no disk, door open, etc)"},
    {3, "Unknown command sent to device driver"},
    {278, "Unknown command sent to device driver"},
    {4, "Drive or device data (CRC) error"},
    {279, "Drive or device data (CRC) error"},
    {5, "Invalid device drive request structure"},
    {280, "Invalid device drive request structure"},
    {6, "Seek error"},
    {281, "Seek error"},
    {7, "Unknown media type"},
    {282, "Unknown media type"},
    {8, "Sector not found"},
    {283, "Sector not found"},
    {9, "Printer out of paper"},
    {284, "Printer out of paper"},
    {10, "Drive or device write fault (or Disk Full)"},
    {285, "Drive or device write fault (or Disk Full)"},
    {11, "Drive or device read fault"},
    {286, "Drive or device read fault"},
    {12, "General drive or device failure"},
    {287, "General drive or device failure"},
    {15, "Invalid disk change"},
    {290, "Invalid disk change"},
    {255, "Attempt to write on write-protected disk"},
    {257, "Invalid DOS function number"},
    {258, "File not found"},
    {259, "Path not found"},
    {260, "Too many files - no handles left"},
    {261, "Access denied"},
    {321, "Access denied"},
    {262, "Invalid handle"},
    {263, "Memory control blocks destroyed"},
    {264, "Insufficient memory"},
    {265, "Invalid memory block address"},
    {266, "Invalid environment"},
    {267, "Invalid format"},
    {268, "Invalid access code"},
    {269, "Invalid data"},
    {271, "Invalid drive"},
    {272, "Attempt to remove current directory"},
    {273, "Not same device"},
    {274, "No (more) matching files"},
    {275, "Disk write protected"},
    {288, "Sharing violation"},
    {289, "Lock violation"},
    {291, "FCB unavailable"},
    {292, "Sharing buffer overflow"},
    {306, "Network request not supported"},
    {307, "Remote computer not listening"},
    {308, "Duplicate name on network"},
    {309, "Network name not found"},
    {323, "Network name not found"},
    {310, "Network busy"},
    {311, "Network device no longer exists"},
    {312, "Net BIOS command limit exceeded"},
    {313, "Network adapter hardware error"},
    {314, "Incorrect response from network"},
    {315, "Unexpected network error"},
    {316, "Incompatible remote adapter"},
    {317, "Print queue full"},
    {318, "Not enough space for print file"},
    {319, "Print file deleted"},
    {320, "Network name deleted"},
    {322, "Network device type incorrect"},
    {324, "Network name limit exceeded"},
    {325, "Net BIOS session limit exceeded"},
    {326, "Temporarily paused"},
    {327, "Network request not accepted"},
    {328, "Print/disk redirection paused"},
    {336, "File already exists"},
    {338, "Cannot make directory entry"},
    {339, "Interrupt 24H failure"},
    {340, "Too many redirections"},
    {341, "Duplicate redirection"},
    {342, "Invalid password"},
    {343, "Invalid parameter"},
    {344, "Network device fault"},
    {0, "Unrecognized error number"},
};

}  // namespace

// Replaces the whole overlay instead of adding to it; an empty map sends all reads back to the
// drive. Pointers obtained from OverlaidFile must not be kept across this call.
void OverlayFiles(std::map<std::string, std::optional<std::string>> files) { Library().readOverlay = std::move(files); }

// The answer has three states: nullptr means the overlay says nothing, a pointer to an empty
// optional means the file counts as missing, and a pointer to a string gives its contents. Callers
// therefore test both the pointer and what it points to.
const std::optional<std::string>* OverlaidFile(std::string_view name) {
    const auto& overlay = Library().readOverlay;
    // Only bare names can match: with A.TXT in the overlay, "a.txt" finds it, but "C:\A.TXT" goes
    // to the drive.
    if (overlay.empty() || name.find_first_of("\\/:") != std::string_view::npos) return nullptr;
    std::string upper(name);
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // bytes above 127 are where char is signed.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto it = overlay.find(upper);
    return it == overlay.end() ? nullptr : &it->second;
}

int16_t FileExists(const std::string& name) {
    SetLastError(0);
    if (name.empty()) {
        SetLastError(-1);
        return 0;
    }
    if (const auto* file = OverlaidFile(name)) return *file ? -1 : 0;
    std::string_view n = name;
    // A folder may be given with a closing backslash: "\UTIL\" is looked up as "\UTIL". One
    // backslash is removed, not a run of them.
    if (n.back() == '\\') n.remove_suffix(1);
    int err = TheDrive().findFile(n);
    if (err == 0) return -1;
    // Not found and 274, no matching files, are ordinary "no" answers and leave LastError at 0.
    // Other errors also return 0, so a caller that must tell them apart has to look at LastError.
    if (err != dos::kFileNotFound && err != 274) SetLastError(static_cast<int16_t>(err));
    return 0;
}

bool FolderExists(const std::string& name) {
    // Closing separators go first, so "\UTIL\" is probed as "\UTIL\X". X itself need not exist,
    // since only the resolve error counts. An empty name probes "\X", below the root.
    std::string folder = name;
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    // A name resolves below a folder alone: a missing folder, or a file, on
    // the way is dos::kPathNotFound.
    return Host().drive().resolve(folder + "\\X").error == 0;
}

// Runs as a batch of one through CopyFiles, so single and grouped copies follow the same steps;
// the item's error then becomes LastError and the result. An empty name gives LastError -1 before
// the drive is touched.
int16_t CopyFile(const std::string& source, const std::string& destination) {
    SetLastError(0);
    if (source.empty() || destination.empty()) {
        SetLastError(-1);
        return -1;
    }
    std::vector<FileCopy> one = {{source, destination}};
    CopyFiles(one);
    FirstError e;
    e.note(one.front().error);
    return Finish(e);
}

void CopyFiles(std::vector<FileCopy>& copies) {
    Drive& drive = TheDrive();
    // Every copy is open and its data copied before any is committed.
    std::vector<DriveReader> ins(copies.size());
    // Both vectors get their full size here because commits keeps pointers to their elements;
    // growing them in the loop would move the elements and leave those pointers dangling.
    std::vector<DriveWriter> outs(copies.size());
    std::vector<Drive::Commit> commits;
    std::vector<size_t> of;
    for (size_t i = 0; i < copies.size(); ++i) {
        FileCopy& c = copies[i];
        c.error = c.source.empty() || c.destination.empty() ? -1 : 0;
        // The chain stops at the first error, so no destination is created for a source that
        // cannot be opened. A failed item is skipped and the others go on.
        if (c.error || (c.error = drive.openRead(c.source, ins[i])) || (c.error = drive.create(c.destination, outs[i])))
            continue;
        {
            // Copied to the end: a short read is not taken as the end of the file.
            CopyBuffer buffer;
            // The buffer lives only in this inner block, so its library block is released before
            // the next file asks for one.
            c.error = drive.copyData(ins[i], outs[i], buffer.data, buffer.size);
        }
        if (c.error) {
            drive.abandon(outs[i]);
            continue;
        }
        commits.push_back({&outs[i], &ins[i].stamp});
        // Remembers which copy each commit belongs to, as failed copies have none. With three
        // copies and the second failing, of is {0, 2}, and commits[1].error goes to copies[2].
        of.push_back(i);
    }
    drive.commitAll(commits);
    for (size_t k = 0; k < commits.size(); ++k) copies[of[k]].error = commits[k].error;
}

void PrefetchFiles(const std::vector<std::string>& names) { TheDrive().prefetch(names); }

bool PrefetchHelps() { return TheDrive().image() != nullptr; }

int CheckFileSystem(bool repair, std::string& report) {
    FatImage* image = TheDrive().image();
    if (!image) {
        report = TheDrive().root().string() + " is a folder: the host checks its file system, not boot-deck\n";
        return 2;
    }
    return image->fsck(repair, report);
}

int FileSizeOf(const std::string& name, int64_t& size) {
    if (const auto* file = OverlaidFile(name)) {
        if (!*file) return dos::kFileNotFound;
        size = static_cast<int64_t>((*file)->size());
        return 0;
    }
    return TheDrive().fileSize(name, size);
}

int16_t WriteLineArray(const std::string& name, const LineArray& lines, int32_t& count) {
    SetLastError(0);
    if (name.empty()) {
        SetLastError(-2);
        return -1;
    }
    // Only the low 16 bits of count matter, read as unsigned. Zero, or more than there are lines,
    // means all of them: with 10 lines, 3 writes 3, while 0, 65536 and -1 (65535) each write 10.
    size_t n = static_cast<uint32_t>(count) & 0xFFFF;
    if (n == 0 || n > lines.size()) n = lines.size();
    Drive& drive = TheDrive();
    FirstError e;
    DriveWriter out;
    if (!e.note(drive.create(name, out))) {
        const std::string text = LineArrayText(lines, static_cast<int32_t>(n));
        if (e.note(drive.write(out, text.data(), text.size())))
            drive.abandon(out);
        else
            e.note(drive.commit(out));
    }
    // The file holds the lines only once it has replaced the old one.
    count = e.code ? 0 : static_cast<int32_t>(n);
    return Finish(e);
}

std::string ErrorText(int16_t code) {
    const ErrorEntry* entry = kErrorTexts;
    while (entry->code != 0 && entry->code != code) ++entry;
    return entry->text;
}

// Sizes the string from the length seen at open, capped by limit, and reads until it is full or
// the file ends. Bytes added to the file after the open are not read. On a read error the string
// is not cut back, so its contents count only when the result is 0.
int ReadWholeFile(const std::string& name, std::string& bytes, size_t limit) {
    bytes.clear();
    if (const auto* file = OverlaidFile(name)) {
        if (!*file) return dos::kFileNotFound;
        bytes = (*file)->substr(0, limit);
        return 0;
    }
    Drive& drive = TheDrive();
    DriveReader in;
    if (int err = drive.openRead(name, in)) return err;
    bytes.assign(std::min(limit, static_cast<size_t>(std::max<int64_t>(in.size, 0))), ' ');
    size_t have = 0;
    while (have < bytes.size()) {
        size_t got = 0;
        if (int err = drive.read(in, bytes.data() + have, bytes.size() - have, got)) return err;
        if (got == 0) break;
        have += got;
    }
    // Cuts off the filler blanks if the file ended before its stated size.
    bytes.resize(have);
    return 0;
}

int ReplaceFile(const std::string& name, std::string_view bytes) {
    Drive& drive = TheDrive();
    DriveWriter out;
    if (int err = drive.create(name, out)) return err;
    if (int err = drive.write(out, bytes.data(), bytes.size())) return err;
    return drive.commit(out);
}

// Splits the items into writes and removals, prepares the writes, then gives both lists to one
// commitAll. An item that fails while being prepared keeps its error and drops out; the rest still
// go ahead. written and removed map each list position back to its item.
void ChangeFiles(std::vector<FileBatchItem>& items) {
    Drive& drive = TheDrive();
    std::vector<DriveWriter> outs(items.size());
    // Sized in full like outs, since the commits point into it.
    std::vector<FileStamp> stamps(items.size());
    std::vector<Drive::Commit> commits;
    std::vector<Drive::Removal> removals;
    std::vector<size_t> written, removed;
    for (size_t i = 0; i < items.size(); ++i) {
        FileBatchItem& item = items[i];
        if (!item.bytes) {
            removals.push_back({item.name});
            removed.push_back(i);
            continue;
        }
        if ((item.error = drive.create(item.name, outs[i]))) continue;
        if ((item.error = drive.write(outs[i], item.bytes->data(), item.bytes->size()))) {
            drive.abandon(outs[i]);
            continue;
        }
        const FileStamp* stamp = nullptr;
        if (item.keep) {
            stamps[i].mode = item.keep->mode;
            stamps[i].mtime = {static_cast<time_t>(item.keep->seconds), static_cast<long>(item.keep->nanoseconds)};
            // FileKeep carries no access time, so the modification time serves for both.
            stamps[i].atime = stamps[i].mtime;
            stamps[i].attributes = item.keep->attributes;
            stamp = &stamps[i];
        }
        commits.push_back({&outs[i], stamp});
        written.push_back(i);
    }
    drive.commitAll(commits, removals);
    for (size_t k = 0; k < commits.size(); ++k) items[written[k]].error = commits[k].error;
    for (size_t k = 0; k < removals.size(); ++k) items[removed[k]].error = removals[k].error;
}

// Sorts the names by the same rule as ChangeFiles, bytes or none, so that the drive judges the
// batch that would really be sent.
bool ChangesGoAsOne(const std::vector<FileBatchItem>& items) {
    std::vector<std::string> written, removed;
    for (const FileBatchItem& item : items) (item.bytes ? written : removed).push_back(item.name);
    return TheDrive().writesAsOne(written, removed);
}

int ReadFileToCopy(const std::string& name, std::string& bytes, FileKeep& keep, size_t limit) {
    // An overlaid file keeps what the drive's file of that name has, if any.
    if (const auto* file = OverlaidFile(name); file && *file) {
        DriveReader in;
        // A failed open is not an error here: the bytes come from the overlay, and keep stays as
        // the caller set it.
        if (TheDrive().openRead(name, in) == 0)
            keep = {in.stamp.mtime.tv_sec, in.stamp.mtime.tv_nsec, in.stamp.mode, in.stamp.attributes};
        return ReadWholeFile(name, bytes, limit);
    }
    {
        DriveReader in;
        if (int err = TheDrive().openRead(name, in)) return err;
        keep.seconds = in.stamp.mtime.tv_sec;
        keep.nanoseconds = in.stamp.mtime.tv_nsec;
        keep.mode = in.stamp.mode;
        keep.attributes = in.stamp.attributes;
    }
    return ReadWholeFile(name, bytes, limit);
}

int RenameFile(const std::string& name, const std::string& newName) { return TheDrive().rename(name, newName); }

// Tries it out: the drive is asked to create a writer for the name, which is then abandoned
// uncommitted. The answer holds for this moment only.
int CheckReplaceable(const std::string& name) {
    Drive& drive = TheDrive();
    if (drive.resolve(name).special) return dos::kAccessDenied;   // no device is written in place of a file
    DriveWriter out;
    const int err = drive.create(name, out);
    if (!err) drive.abandon(out);
    return err;
}

// Bytes in the overlay do not bring a time of their own: the drive's file of that name gives it,
// or the present time when there is none. An entry without bytes reports the file as missing.
int FileTime(const std::string& name, timespec& mtime) {
    const auto* file = OverlaidFile(name);
    if (file && !*file) return dos::kFileNotFound;
    DriveReader in;
    if (int err = TheDrive().openRead(name, in)) {
        // A file the change writes is dated when it is written.
        if (!file || err != dos::kFileNotFound) return err;
        timespec_get(&mtime, TIME_UTC);
        return 0;
    }
    mtime = in.stamp.mtime;
    return 0;
}

// Ends each line with CR LF and closes the text with 0x1A, the DOS end-of-file mark. Lines "A" and
// "B" give 7 bytes: A, CR, LF, B, CR, LF, 0x1A. No lines at all still give the mark. count is read
// as in WriteLineArray.
std::string LineArrayText(const LineArray& lines, int32_t count) {
    size_t n = static_cast<uint32_t>(count) & 0xFFFF;
    if (n == 0 || n > lines.size()) n = lines.size();
    std::string text;
    for (size_t i = 0; i < n; ++i) {
        text += lines[i];
        text += "\r\n";
    }
    text += '\x1A';
    return text;
}

// What must survive between staging and commit: the open writer and the stamp to apply. It is held
// by pending_, which is null when nothing is staged.
struct StagedCopy::Pending {
    DriveWriter out;
    FileStamp stamp;
    bool stamped = true;   // false: dated when committed
};

// Constructor and destructor are defined here because Pending is incomplete in the header, and
// unique_ptr needs the complete type to delete it.
StagedCopy::StagedCopy() = default;

StagedCopy::~StagedCopy() = default;   // a writer dropped uncommitted leaves no file

int StagedCopy::stage(const std::string& source, const std::string& destination, bool& readFault) {
    Drive& drive = TheDrive();
    DriveReader in;
    readFault = true;
    if (int err = drive.openRead(source, in)) return err;
    readFault = false;
    auto p = std::make_unique<Pending>();
    p->stamp = in.stamp;
    int err = drive.create(destination, p->out);
    if (!err) {
        CopyBuffer buffer;
        err = drive.copyData(in, p->out, buffer.data, buffer.size);
        if (err) drive.abandon(p->out);
    }
    if (err) return err;
    // Reached only once the data is copied in full, so a failed stage leaves pending_ as it was,
    // while a successful one replaces what was staged before.
    pending_ = std::move(p);
    return 0;
}

int StagedCopy::stageBytes(const std::string& destination, std::string_view bytes) {
    Drive& drive = TheDrive();
    auto p = std::make_unique<Pending>();
    p->stamped = false;
    int err = drive.create(destination, p->out);
    if (!err) {
        err = drive.write(p->out, bytes.data(), bytes.size());
        if (err) drive.abandon(p->out);
    }
    if (err) return err;
    pending_ = std::move(p);
    return 0;
}

// Uses up the staged copy whether or not the drive succeeds, so another try needs a new stage
// call. With nothing staged it returns kFileNotFound.
int StagedCopy::commit() {
    if (!pending_) return dos::kFileNotFound;
    const int err = TheDrive().commit(pending_->out, pending_->stamped ? &pending_->stamp : nullptr);
    pending_.reset();
    return err;
}

void StagedCopy::CommitBoth(StagedCopy& a, StagedCopy& b, int& errA, int& errB) {
    std::vector<int> errors;
    CommitAll({&a, &b}, errors);
    errA = errors[0];
    errB = errors[1];
}

// Copies with nothing staged keep the preset kFileNotFound. The others get their results in order,
// next advancing only for them: for staged, empty, staged, errors[2] comes from commits[1]. The
// pointers must be non-null and each copy listed once, as its pending_ is reset on the way.
void StagedCopy::CommitAll(const std::vector<StagedCopy*>& copies, std::vector<int>& errors) {
    errors.assign(copies.size(), dos::kFileNotFound);
    std::vector<Drive::Commit> commits;
    for (StagedCopy* c : copies)
        if (c->pending_) commits.push_back({&c->pending_->out, c->pending_->stamped ? &c->pending_->stamp : nullptr});
    TheDrive().commitAll(commits);
    size_t next = 0;
    for (size_t i = 0; i < copies.size(); ++i) {
        if (!copies[i]->pending_) continue;
        errors[i] = commits[next++].error;
        copies[i]->pending_.reset();
    }
}

int16_t DeleteFile(const std::string& name) {
    SetLastError(0);
    FirstError e;
    e.note(TheDrive().remove(name));
    return Finish(e);
}

bool IsSpecialFile(const std::string& name) { return Host().drive().resolve(name).special; }

// Errs towards taken: a name that does not resolve counts as taken, and so does a file on the
// drive that the overlay marks as missing.
bool NameTaken(const std::string& name) {
    if (const auto* file = OverlaidFile(name); file && *file) return true;
    const ResolvedPath path = Host().drive().resolve(name);
    return path.error != 0 || path.exists;
}

std::string DiskSpelling(const std::string& name) {
    const ResolvedPath path = Host().drive().resolve(name);
    if (path.error != 0 || !path.exists) return name;
    // The resolved path uses '/' and ends in the real spelling; only that last part is returned,
    // without the folder.
    return path.path.substr(path.path.find_last_of('/') + 1);
}

void NoteFailedRootCopy(const std::string& name) {
    std::string& names = Library().failedRootCopies;
    if (!names.empty()) names += ", ";
    names += name;
}

// Hands the host the names gathered by NoteFailedRootCopy, joined as "A, B", or an empty string if
// no copy failed.
void RestartMachine() {
    Host().restart(Library().failedRootCopies);
    std::abort();   // restart does not return
}
