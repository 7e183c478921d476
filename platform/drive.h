// Drive C: over a host folder: DOS names and errors, the DOS current
// directory. Shared by the terminal and the test platform.
#pragma once

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// LastError values for DOS and device errors.
namespace dos {
constexpr int kNotReady = 2;          // device: drive not ready
constexpr int kWriteFault = 10;       // device: write fault (or disk full)
constexpr int kGeneralFailure = 12;   // device: general failure
constexpr int kFileNotFound = 258;
constexpr int kPathNotFound = 259;
constexpr int kTooManyFiles = 260;
constexpr int kAccessDenied = 261;
constexpr int kInvalidHandle = 262;
constexpr int kInvalidDrive = 271;
constexpr int kWriteProtected = 275;
}  // namespace dos

// The LastError value for a host errno (EINTR is the caller's to retry).
// folderMissing: ENOENT because a folder on the way is missing.
int DosErrorFromErrno(int err, bool folderMissing = false);

// Faults injected at the drive's read and write calls (tests). A budget is
// the number of bytes that may still pass; once it is spent, the call fails
// with the errno given. -1: no fault.
struct DriveFaults {
    int64_t readBudget = -1;
    int readErrno = EIO;
    int64_t writeBudget = -1;
    int writeErrno = ENOSPC;    // 0: the write stores fewer bytes than asked
};

// What a copy carries over to its destination.
struct FileStamp {
    uint32_t mode = 0;          // permission bits (no write bit: read-only)
    timespec atime{};
    timespec mtime{};
};

// A regular file open for reading; closed with the object.
class DriveReader {
public:
    DriveReader() = default;
    ~DriveReader();
    DriveReader(const DriveReader&) = delete;
    DriveReader& operator=(const DriveReader&) = delete;

    int64_t size = 0;
    FileStamp stamp;

private:
    friend class Drive;
    int fd_ = -1;
};

// A file being written. A regular file is written to a temporary file in the
// target's folder that Drive::commit renames over the target; until then the
// target keeps its old contents, and a writer dropped without commit removes
// its temporary file. A character device is written directly.
class DriveWriter {
public:
    DriveWriter() = default;
    ~DriveWriter();
    DriveWriter(const DriveWriter&) = delete;
    DriveWriter& operator=(const DriveWriter&) = delete;

private:
    friend class Drive;
    int fd_ = -1;
    bool direct_ = false;
    uint32_t mode_ = 0;                 // permission bits the file gets by default
    std::filesystem::path temp_;
    std::filesystem::path target_;
    void discard();
};

struct ResolvedPath {
    int error = 0;                  // 0, or a LastError value
    std::filesystem::path host;     // host path (spelling on disk where it exists)
    bool exists = false;            // the last component exists
};

class Drive {
public:
    // root: the host folder that is C:\. followProcess: keep the process's
    // working folder on the DOS current directory.
    explicit Drive(std::filesystem::path root, bool followProcess = false);

    const std::filesystem::path& root() const { return root_; }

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

    // Map a DOS name onto the host. Letter case is ignored one component at a
    // time (an exact match first, else the first case-insensitive match in
    // name order). Never leaves the root: ".." above it, or a link whose
    // target lies outside, is dos::kPathNotFound. A missing last component is
    // no error: `exists` is false and `host` names it as the program spelled it.
    // allowWildcards: '*' and '?' may stand in the last component (left as is);
    // otherwise they give dos::kFileNotFound.
    ResolvedPath resolve(std::string_view dosName, bool allowWildcards = false) const;

    // --- File operations. Each returns 0 or a LastError value. Names with
    // '*' or '?' give dos::kFileNotFound, except for findFile. Folders,
    // devices and sockets are never found as files.

    // Whether a regular file matches (wildcards allowed in the last
    // component, "*.*" also matching names without a dot). No match is
    // dos::kFileNotFound.
    int findFile(std::string_view dosName) const;

    int openRead(std::string_view dosName, DriveReader& file);
    // Reads up to len bytes; got is 0 at the end of the file.
    int read(DriveReader& file, void* buffer, size_t len, size_t& got);

    // Starts writing a file, replacing one of that name (under its on-disk
    // spelling). A read-only file or a folder cannot be replaced
    // (dos::kAccessDenied).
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

    // Deletes a file; a read-only one cannot be deleted (dos::kAccessDenied).
    int remove(std::string_view dosName);

    DriveFaults faults;

private:
    std::filesystem::path root_;          // canonical
    std::vector<std::string> current_;    // components below the root
    bool followProcess_;

    bool insideRoot(const std::filesystem::path& p) const;
};
