// Drive C: over a host folder: DOS names and errors, the DOS current
// directory. Shared by the terminal and the test platform.
//
// Every access resolves beneath a descriptor of the root folder opened when
// the drive is made, one component at a time and never by a host path
// checked earlier, so links and folders swapped by another process cannot
// lead outside the root.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "codes/dos_errors.h"
#include "platform/drive/host_errors.h"

class FatImage;
struct FatEntry;
struct FolderCache;

// The host calls of the file operations, as the fault hook sees them.
enum class DriveCall { Open, Read, Write, Flush, Rename, Close, Attributes, Time, Remove };

// Faults injected at the drive (tests). A budget is the number of bytes that
// may still pass; once it is spent, the call fails with the errno given.
// -1: no fault.
struct DriveFaults {
    int64_t readBudget = -1;
    int readErrno = EIO;
    int64_t writeBudget = -1;
    int writeErrno = ENOSPC;    // 0: the write stores fewer bytes than asked
    // Called before each host call of a file operation, after the name was
    // resolved; a non-zero errno fails that call with it.
    std::function<int(DriveCall)> hook;
};

// What a copy carries over to its destination.
struct FileStamp {
    uint32_t mode = 0;          // permission bits (no write bit: read-only)
    timespec atime{};
    timespec mtime{};
    uint8_t attributes = 0;     // DOS attribute bits, on a FAT image
};

// A host descriptor, closed with the object.
class DriveFd {
public:
    DriveFd() = default;
    explicit DriveFd(int fd) : fd_(fd) {}
    ~DriveFd() { reset(); }
    DriveFd(DriveFd&& o) noexcept : fd_(o.release()) {}
    DriveFd& operator=(DriveFd&& o) noexcept;
    int get() const { return fd_; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

// A regular file open for reading; closed with the object.
class DriveReader {
public:
    DriveReader() = default;
    DriveReader(const DriveReader&) = delete;
    DriveReader& operator=(const DriveReader&) = delete;

    int64_t size = 0;
    FileStamp stamp;

private:
    friend class Drive;
    DriveFd fd_;
};

// A file being written. A regular file is written to a temporary file in the
// target's folder that Drive::commit renames over the target; until then the
// target keeps its old contents, and a writer dropped without commit removes
// its temporary file (so does RemovePendingTempFiles, from a signal handler).
// A character device is written directly.
class DriveWriter {
public:
    DriveWriter() = default;
    ~DriveWriter();
    DriveWriter(const DriveWriter&) = delete;
    DriveWriter& operator=(const DriveWriter&) = delete;

private:
    friend class Drive;
    DriveFd fd_;
    DriveFd dir_;                       // the folder of target and temporary file
    bool direct_ = false;
    uint32_t mode_ = 0;                 // permission bits the file gets by default
    std::string temp_;
    std::string target_;
    int pending_ = -1;                  // slot in the signal handlers' list
    // On a FAT image: the contents in memory until commit, and the target.
    bool image_ = false;
    std::vector<std::string> folder_;
    uint8_t attr_ = 0;                  // the attributes the file gets by default
    void discard();
};

// Removes the temporary files of every writer still open. Async-signal-safe.
void RemovePendingTempFiles() noexcept;

// DOS wildcard match: '*' any run, '?' one character, letter case ignored;
// "NAME.*" also matches "NAME" without an extension.
bool DosPatternMatch(std::string_view pattern, std::string_view name);

// How a program holds the drive: several readers at once, or one writer.
enum class DriveLock { Shared, Exclusive };

struct ResolvedPath {
    int error = 0;                  // 0, or a LastError value
    std::string path;               // below the root, '/'-joined, spelled as on disk
    bool exists = false;            // the entry exists (links followed)
    // It exists but is neither a regular file nor a folder: a device, FIFO
    // or socket (never so on a FAT image).
    bool special = false;
};

class Drive {
public:
    // root: the host folder that is C:\, opened here. followProcess: keep the
    // process's working folder on the DOS current directory.
    explicit Drive(std::filesystem::path root, bool followProcess = false);
    // With `image` (not null), drive C: is that FAT image instead and `root`
    // names the image file; the process's working folder stays where it is.
    Drive(std::filesystem::path root, std::unique_ptr<FatImage> image, bool followProcess);
    ~Drive();

    const std::filesystem::path& root() const { return root_; }
    FatImage* image() const { return image_.get(); }

    // Takes the drive lock and removes the temporary files that a killed run
    // left in the root. dos::kSharingViolation when another program holds
    // the drive in a way that excludes `mode`. On a folder: a reader holds a
    // shared flock on the root folder while it runs (waiting for a write in
    // progress up to lockWaitSeconds); a writer is the drive's one writer
    // while it runs (an abstract socket named by the folder, no file) and
    // takes the flock exclusively only while it writes: from its first
    // write (waiting for readers as long) to endWrite or its end.
    int lock(DriveLock mode);
    // A writer's write is over for now: readers may look (folder drives).
    void endWrite();
    double lockWaitSeconds = 5;

    // Make the host folder `hostDir` (inside the root) the current directory.
    // Returns 0, or dos::kPathNotFound when it is not a folder inside the root.
    int setCurrentHostDir(const std::filesystem::path& hostDir);

    // The current directory below the root, components as spelled on disk
    // and joined by '\' (empty for the root).
    std::string currentDir() const;

    // DOS change directory ("\\", "C:\\UTIL", "SUB", "..").
    int changeDir(std::string_view dosPath);

    // 0 for drive numbers that name C: (0 current, 3 C), else dos::kInvalidDrive.
    static int checkDrive(int driveNumber);

    // Map a DOS name onto the drive. Letter case is ignored one component at
    // a time (an exact match first, else the first case-insensitive match in
    // name order, from the folder's listing, which is kept while the folder
    // is unchanged); links are followed. Never leaves the root: ".." above it,
    // or a link whose target lies outside, is dos::kPathNotFound. A missing
    // last component is no error: `exists` is false and `path` names it as
    // the program (or the link) spelled it. Wildcards give dos::kFileNotFound.
    ResolvedPath resolve(std::string_view dosName) const;

    // --- File operations. Each returns 0 or a LastError value. Names with
    // '*' or '?' give dos::kFileNotFound, except for findFile. An entry that
    // exists but is no regular file (a folder, FIFO, device, socket or a
    // dangling link) is dos::kAccessDenied, never opened for reading.

    // Whether a regular file matches (wildcards allowed in the last
    // component, "*.*" also matching names without a dot). No match is
    // dos::kFileNotFound; folders, devices and sockets are never found.
    int findFile(std::string_view dosName) const;

    int openRead(std::string_view dosName, DriveReader& file);
    // Reads up to len bytes; got is 0 at the end of the file.
    int read(DriveReader& file, void* buffer, size_t len, size_t& got);

    // Starts writing a file, replacing one of that name (under its on-disk
    // spelling; through a link, the file it points at). A read-only file or
    // an entry that is no regular file cannot be replaced (dos::kAccessDenied),
    // except a character device, which is written directly.
    int create(std::string_view dosName, DriveWriter& file);
    // Stores all len bytes or fails (a short write is dos::kWriteFault).
    int write(DriveWriter& file, const void* buffer, size_t len);
    // Copies the rest of `in` to `out`: in the kernel where both allow it,
    // else (and whenever a fault is injected) through `buffer`.
    int copyData(DriveReader& in, DriveWriter& out, char* buffer, size_t size);
    // Gives the file `stamp` (null: the replaced file's permission bits, or
    // the default ones for a new file), flushes it to disk and renames it over
    // the target. On failure the target stays as it was.
    int commit(DriveWriter& file, const FileStamp* stamp = nullptr);
    // Drops a file being written; the target stays as it was.
    void abandon(DriveWriter& file) { file.discard(); }
    // Commits several files, each as commit does, with its own result. On
    // a FAT image the files of one folder are replaced together (fewer
    // mtools processes); elsewhere one after the other.
    struct Commit {
        DriveWriter* file = nullptr;
        const FileStamp* stamp = nullptr;
        int error = 0;
    };
    void commitAll(std::vector<Commit>& files);
    // The same, and files deleted with them, each as remove would (its own
    // result). On a FAT image the deletions in the files' folder go in the
    // last step of their write: the whole batch a few mtools processes.
    struct Removal {
        std::string name;
        int error = 0;
    };
    void commitAll(std::vector<Commit>& files, std::vector<Removal>& removals);
    // Whether commitAll of these writes and deletions is all or nothing by
    // itself (a FAT image, one folder, at least one file written): a start
    // after a kill finishes or drops it whole, so it needs no journal.
    bool writesAsOne(const std::vector<std::string>& written, const std::vector<std::string>& removed) const;

    // The size of a regular file (as openRead would find it), without
    // reading it.
    int fileSize(std::string_view dosName, int64_t& size) const;
    // Files that are about to be read: on a FAT image they are read now, in
    // one mtools process, and kept. A hint: errors show when they are read.
    void prefetch(const std::vector<std::string>& dosNames);

    // Deletes a file (a link: the link); a read-only one cannot be deleted
    // (dos::kAccessDenied).
    int remove(std::string_view dosName);
    // Renames a regular file (not a link) within its folder over `newName`,
    // which must be a plain name and no folder. On a FAT image it is
    // dos::kAccessDenied: copy and delete instead.
    int rename(std::string_view dosName, std::string_view newName);

    DriveFaults faults;

private:
    // Where a name leads: the folder holding the entry and its on-disk name.
    struct Entry {
        int error = 0;
        DriveFd dir;
        std::vector<std::string> folders;   // from the root to `dir`
        std::string name;                   // empty: the folder `dir` itself
        bool exists = false;
        bool dangling = false;              // a link inside the drive to nothing
        uint32_t mode = 0;                  // st_mode of the entry, links followed
    };
    std::filesystem::path root_;          // canonical
    DriveFd rootFd_;
    DriveFd writerFd_;                    // held while this is the drive's writer
    bool writing_ = false;                // the root folder's flock held exclusively
    // Before a write on a folder: the exclusive flock, once the readers are
    // done. 0 or dos::kSharingViolation.
    int beginWrite();
    std::unique_ptr<FatImage> image_;
    // The listings of host folders looked into; look-ups keep them.
    std::unique_ptr<FolderCache> folders_;
    std::vector<std::string> current_;    // components below the root
    bool followProcess_;

    int splitName(std::string_view dosName, std::vector<std::string>& parts, bool allowEmpty) const;
    Entry walk(std::vector<std::string> parts, bool followLast) const;
    // intoFolder: the name must be a folder, and the entry is that folder itself.
    Entry find(std::string_view dosName, bool followLast, bool intoFolder = false) const;
    int hook(DriveCall call);
    void removeStaleTemps();

    // The same operations on a FAT image (drive_image.cpp).
    int imageName(std::string_view dosName, std::vector<std::string>& folder, std::string& name) const;
    int imageEntry(std::string_view dosName, std::vector<std::string>& folder, std::string& name,
                   const FatEntry*& entry) const;
    // The entry of a file that exists (not a folder), and its folder.
    int imageFile(std::string_view dosName, std::vector<std::string>& folder, const FatEntry*& entry) const;
    int imageLock(DriveLock mode);
    int imageChangeDir(std::string_view dosPath);
    ResolvedPath imageResolve(std::string_view dosName) const;
    int imageFindFile(std::string_view dosName) const;
    int imageOpenRead(std::string_view dosName, DriveReader& file);
    int imageCreate(std::string_view dosName, DriveWriter& file);
    void imageCommitAll(std::vector<Commit>& files, std::vector<Removal>& removals);
    int imageFileSize(std::string_view dosName, int64_t& size) const;
    void imagePrefetch(const std::vector<std::string>& dosNames);
    int imageRemove(std::string_view dosName);
};
