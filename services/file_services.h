// File and system services. Results as values, errors in LastError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <ctime>
#include <vector>

#include "services/types.h"

// From now on the reads of these files (upper-case names without a folder)
// see the given bytes, or no file where none: the drive as a change left
// half done will leave it. Writes are not affected.
void OverlayFiles(std::map<std::string, std::optional<std::string>> files);
// The overlay's entry for `name`: nullptr when its reads go to the drive.
const std::optional<std::string>* OverlaidFile(std::string_view name);

int16_t FileExists(const std::string& name);              // -1 true, 0 false
// A folder of that DOS name is on the drive ("C:\\DOS", "\\UTIL\\").
bool FolderExists(const std::string& name);
int16_t CopyFile(const std::string& source, const std::string& destination);  // 0 / -1
// Several copies, each as CopyFile makes it (the first error of each, or 0,
// in `errors`; LastError left alone); on a disk image they are written
// together, in fewer processes.
struct FileCopy {
    std::string source, destination;
    int error = 0;
};
void CopyFiles(std::vector<FileCopy>& copies);
// Files about to be read: a disk image reads them now, together. A hint.
void PrefetchFiles(const std::vector<std::string>& names);
// The drive's file system checked now (a FAT image; a folder has none of
// its own): 0 clean, 1 damaged, 2 not checked, with what was found or why
// in `report`. repair: repaired in place first (the drive held alone).
int CheckFileSystem(bool repair, std::string& report);
// Whether PrefetchFiles does anything on this drive.
bool PrefetchHelps();
// The size of a file without reading it: 0 or the DOS error.
int FileSizeOf(const std::string& name, int64_t& size);
int16_t WriteLineArray(const std::string& name, const LineArray& lines, int32_t& count);
std::string ErrorText(int16_t code);
// A file whole, for small files the program rewrites: the first `limit`
// bytes into `bytes`, and a replacement through a temporary file that leaves
// the old file as it was on failure. Each returns 0 or the DOS error
// (dos::kFileNotFound for a missing file) and leaves LastError alone.
int ReadWholeFile(const std::string& name, std::string& bytes, size_t limit = SIZE_MAX);
int ReplaceFile(const std::string& name, std::string_view bytes);
// What a copy carries over from its source besides the bytes: the
// modification time, the permission bits and, on a FAT image, the
// attributes.
struct FileKeep {
    int64_t seconds = 0;
    int64_t nanoseconds = 0;
    uint32_t mode = 0;
    uint8_t attributes = 0;
};
// ReadWholeFile that also gives what a copy of the file would keep.
int ReadFileToCopy(const std::string& name, std::string& bytes, FileKeep& keep, size_t limit = SIZE_MAX);
// Several files written (bytes) and deleted (none) as one batch, each with
// its own result (0 or a LastError value): on a FAT image the files of a
// folder go in one staging write, the deletions with its last step, a few
// mtools processes for them all; elsewhere one after the other. With
// `keep`, a file written gets that time and those bits, as a copy would.
struct FileBatchItem {
    std::string name;
    std::optional<std::string_view> bytes;
    int error = 0;
    const FileKeep* keep = nullptr;
};
void ChangeFiles(std::vector<FileBatchItem>& items);
// ChangeFiles of these items is all or nothing by itself, even when the
// run is killed (the next start finishes or drops it whole).
bool ChangesGoAsOne(const std::vector<FileBatchItem>& items);
// Renames a file within its folder over `newName`: 0 or the DOS error
// (dos::kAccessDenied on a drive that cannot rename: copy instead).
int RenameFile(const std::string& name, const std::string& newName);
// Whether a file of that name could be replaced now (a read-only file, a
// folder, a device, FIFO or socket, or a write-protected drive cannot): 0 or
// the DOS error. Writes nothing that stays.
int CheckReplaceable(const std::string& name);
// The name is a device, FIFO or socket on the drive.
bool IsSpecialFile(const std::string& name);
// Something of that name is on the drive (a file, folder, device or link),
// or the name leads nowhere a file could be made (a link out of the drive).
bool NameTaken(const std::string& name);
// The file's modification time: 0 or the DOS error.
int FileTime(const std::string& name, timespec& mtime);
// The bytes WriteLineArray writes for `lines` and `count`.
std::string LineArrayText(const LineArray& lines, int32_t count);

// A copy of a file made in full beside its destination and put in place
// only by commit, so that everything that can fail but the last step fails
// before the destination changes. Dropped without commit, the destination
// stays as it was.
class StagedCopy {
public:
    // 0 or the DOS error of reading `source` (readFault set) or writing
    // the copy.
    int stage(const std::string& source, const std::string& destination, bool& readFault);
    // Puts the staged copy over the destination, with the source's
    // attributes and times. 0 or the DOS error; the destination stays as it
    // was on failure.
    int commit();
    // Stages `bytes` as the new contents of `destination`, dated when it is
    // committed: 0 or the DOS error.
    int stageBytes(const std::string& destination, std::string_view bytes);
    // Commits two staged copies together (on a disk image in fewer
    // processes), each with its own result as commit() gives it.
    static void CommitBoth(StagedCopy& a, StagedCopy& b, int& errA, int& errB);
    // The same for any number; errors[i] is copies[i]'s result.
    static void CommitAll(const std::vector<StagedCopy*>& copies, std::vector<int>& errors);
    StagedCopy();
    ~StagedCopy();
    StagedCopy(const StagedCopy&) = delete;
    StagedCopy& operator=(const StagedCopy&) = delete;

private:
    struct Pending;
    std::unique_ptr<Pending> pending_;
};
int16_t DeleteFile(const std::string& name);
// The file's name as spelled on disk; as given when there is no such file.
std::string DiskSpelling(const std::string& name);               // 0 / -1
// Names root files that a copy could not replace, for the restart's message.
void NoteFailedRootCopy(const std::string& name);
[[noreturn]] void RestartMachine();
