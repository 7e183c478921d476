// A FAT file system inside a disk image file, reached through mtools
// (mdir, mattrib, mcopy, mdel, mren), each run as its own process with an
// argument vector, never a shell. Names are DOS 8.3 short names; every name
// written is a plain upper-case 8.3 name (no long-name entries). Listings
// are read once per folder and kept; the image is flock'ed while open, so
// nothing else of ours changes it behind the cache.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drive/disk_image.h"

namespace fatattr {
constexpr uint8_t kReadOnly = 0x01;
constexpr uint8_t kHidden = 0x02;
constexpr uint8_t kSystem = 0x04;
constexpr uint8_t kArchive = 0x20;
}  // namespace fatattr

struct FatEntry {
    std::string name;      // short name as DOS shows it: "NAME.EXT", upper case
    bool dir = false;
    uint8_t attr = 0;      // fatattr bits
    uint64_t size = 0;
};

// Temporary names of a replacement in progress, in the target's folder:
// the new contents, and the target's name while the old file is deleted.
constexpr const char* kFatTempName = "BD~NEW.$$$";
constexpr const char* kFatJournalName = "BD~NAME.$$$";

class FatImage {
public:
    // Opens `path` (read-write when the file allows it), takes the drive
    // lock (an flock on the image, shared or exclusive) and reads the root
    // folder. Returns null with `error` set. checkOpeners: refuse to write
    // while another process has the image open (checked here unless shared,
    // and before each write).
    static std::unique_ptr<FatImage> open(const std::string& path, const DiskImage& where, std::string& error,
                                          bool shared = false, bool checkOpeners = true);
    // Changes the drive lock; dos::kSharingViolation when another holder
    // excludes it.
    int lock(bool exclusive);
    ~FatImage();
    FatImage(const FatImage&) = delete;
    FatImage& operator=(const FatImage&) = delete;

    const DiskImage& where() const { return where_; }
    bool writable() const { return writable_; }

    // Folders are vectors of short names below the root.
    using Folder = std::vector<std::string>;

    // The entries of a folder (null with `error` when it cannot be listed).
    const std::vector<FatEntry>* list(const Folder& folder, int& error);
    // The entry `name` (any letter case) of a folder, or null.
    const FatEntry* find(const Folder& folder, std::string_view name, int& error);

    // The contents of a file into a new memory file (returned, close-on-exec),
    // its modification time set to the file's DOS date and time. Files of up
    // to 1 MiB are kept, so a second read costs no mtools call.
    int readFile(const Folder& folder, std::string_view name, int& fd);
    // Replaces (or creates) `name` with the contents of memory file `fd`,
    // through a temporary name. keepTime: the file gets fd's modification
    // time, else the current time. attr: the new file's attributes (archive
    // is always set). Fails without a change when the target is read-only
    // or a folder.
    int writeFile(const Folder& folder, std::string_view name, int fd, bool keepTime, uint8_t attr);
    int remove(const Folder& folder, std::string_view name);

    // Finishes or drops a replacement that a killed run left in the root.
    int completeLeftovers();

    // Whether another program holds an open-file-description lock on the
    // image (an emulator running on it).
    bool lockedByOther() const;
    // The other processes that have the image file open, as far as /proc
    // shows them to this user: "name (pid N)", comma-separated; empty for none.
    std::string openedByOthers() const;

    // Why the latest write refused before it began was refused, where a
    // LastError value cannot tell it; empty when none was.
    const std::string& refusal() const { return refusal_; }

    // mtools processes run so far.
    int calls() const { return calls_; }

    // Tests: the mtools call with this number (counted by calls()) is not
    // run and fails; with stopAfterFault the operation then stops at once,
    // as a killed run would, without cleaning up. -1: no fault.
    int failCall = -1;
    bool stopAfterFault = false;
    // Tests: each flush of the image fails with this errno (0: none).
    int syncErrno = 0;
    // Tests: reserving the image's blocks on the host fails with this errno.
    int reserveErrno = 0;
    // An mtools process still running after this long is killed, with its
    // process group, and its call fails.
    int callSeconds = 60;

    // "NAME.EXT" in upper case with DOS's truncation to 8 and 3 characters;
    // empty for a name DOS would refuse.
    static std::string ShortName(std::string_view name);

private:
    FatImage() = default;

    struct Run {
        int status = -1;       // exit status, -1: not run or killed
        std::string out;
        std::string err;
    };
    // Runs tool with the image argument and `args`; `fd` (if >= 0) is given to
    // the child as /proc/self/fd/3.
    Run run(const char* tool, std::vector<std::string> args, int fd = -1);
    // Runs `program` with argv (argv[0] its name) as run() does, uncounted.
    Run execute(const std::string& program, std::vector<std::string> argv, int fd);
    int errorOf(const Run& r, bool writing) const;
    std::string dosPath(const Folder& folder, std::string_view name) const;
    int writeCheck();
    int reserveBlocks();
    int checkStillNamed();
    int checkFileSystem();
    int verifyWritten(const std::string& temp, int fd);
    int sync() const;   // fdatasync of the image; 0 or a LastError value

    DiskImage where_;
    std::string path_;
    std::string imageArg_;     // "PATH@@OFFSET"
    int fd_ = -1;
    bool writable_ = false;
    bool reserved_ = false;
    bool checkOpeners_ = true;
    bool checked_ = false;     // fsck.fat has looked at the image
    std::string fsckFinding_;  // what it found; empty: nothing    // the file system's blocks all exist on the host
    std::string refusal_;
    int calls_ = 0;
    std::vector<std::string> env_;
    std::map<std::string, std::string> tools_;               // name: full path
    std::map<std::string, std::vector<FatEntry>> folders_;   // key: "SUB\\SUB2"
    // Memory files of files read, while the program has not changed them
    // (key: folder key, '\\', name); a read of one reopens it.
    std::map<std::string, int> contents_;
    void forget(const Folder& folder, const std::string& name);
    void forgetAll();
};
