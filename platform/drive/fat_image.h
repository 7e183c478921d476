// A FAT file system inside a disk image file, reached through mtools
// (mdir, mattrib, mcopy, mdel, mren, mmove, mrd, mdeltree), each run as its
// own process with an argument vector, never a shell. Names are DOS 8.3
// short names; every name written is a plain upper-case 8.3 name (no
// long-name entries). Listings are read once per folder and kept: while
// the image is open it is flock'ed shared, and only its one writer changes
// it, holding the flock exclusively while it writes, so nothing else of
// ours changes it behind the cache.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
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
    bool longName = false; // another tool gave it a long name too
};

// Temporary names in the targets' folder. A write stages the new contents
// under their targets' names in a folder BD~NEW.$$$; once they are read
// back and on the disk, the folder is renamed BD~DONE.$$$, the record that
// the staging is whole, and its files are moved over their targets. The
// next write into that folder, or the next start, drops a BD~NEW.$$$ whole
// and moves a BD~DONE.$$$ into place whole. Runs before these kept
// temporary files BD~NEWn.$$$ beside a record of names BD~NAME.$$$: lines
// of "TEMPORARY TARGET" (a bare target name stands for BD~NEW.$$$); the
// start still finishes what one of them left.
constexpr const char* kFatTempName = "BD~NEW.$$$";
constexpr const char* kFatDoneName = "BD~DONE.$$$";
constexpr const char* kFatJournalName = "BD~NAME.$$$";
// In a staging folder: the names the write deletes, one a line.
constexpr const char* kFatGoneName = "BD~GONE.$$$";

// What fsck.fat -n reported, sorted by what it means for a write.
struct FsckFindings {
    uint64_t lostClusters = 0;   // in use but part of no file (DOS programs leave them)
    bool freeCount = false;      // the free-cluster count is wrong
    bool fatsDiffer = false;     // the FAT copies differ, the first intact
    bool staging = false;        // findings only about files in the staging folders
    std::string other;           // anything else, in fsck.fat's words; empty for none
};
// The findings in fsck.fat -n's output.
FsckFindings ReadFsckOutput(std::string_view output);

// A file of a folder for FatImage::writeFiles, and its result.
struct FatWrite {
    std::string name;
    int fd = -1;               // memory file of the new contents; -1: the file is deleted
    bool keepTime = false;     // the file gets fd's modification time, else the current time
    uint8_t attr = 0;          // the new file's attributes (archive is always set)
    int error = 0;             // 0 or a LastError value, after writeFiles
};

class FatImage {
public:
    // Opens `path` (read-write when the file allows it), takes the drive
    // lock (shared: a reader; else the image's writer too) and reads the root
    // folder. Returns null with `error` set. checkOpeners: refuse to write
    // while another process has the image open (checked here unless shared,
    // and before each write). early: root files (mtools patterns) to be read
    // soon, copied out beside the root's listing and kept as readFile keeps
    // what it reads. checkSoon: the file system's check starts beside the
    // root's listing (a command about to write); else at the first write.
    static std::unique_ptr<FatImage> open(const std::string& path, const DiskImage& where, std::string& error,
                                          bool shared = false, bool checkOpeners = true,
                                          const std::vector<std::string>& early = {}, bool checkSoon = true);
    // Takes the drive lock: a shared flock on the image, waiting up to
    // lockWaitSeconds for a write in progress; exclusive: this is also the
    // image's one writer (an abstract socket named by the image, no file),
    // which takes the flock exclusively only from its first write (waiting
    // for readers as long) to endWrite or its end. dos::kSharingViolation
    // when another holder excludes it.
    int lock(bool exclusive);
    // A writer's write is over for now: readers may look.
    void endWrite();
    double lockWaitSeconds = 5;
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
    // Several files of a folder replaced together, all or none, each as
    // writeFile would: one mcopy writes the staging folder, one mcopy reads
    // it back, one flush, one mren records it whole, one mmove puts every
    // file in place, one mrd removes the folder. Each file gets its own
    // result. Files given no contents (fd -1) are deleted once the others
    // are in place, in the process that removes the folder (one missing
    // already is no fault).
    void writeFiles(const Folder& folder, std::vector<FatWrite>& files);
    // Reads files of a folder (any letter case) into the kept contents with
    // one mcopy, so that readFile then runs none. Missing files, folders,
    // files over 1 MiB, files kept already and those with long names are
    // passed over; a file this cannot read is left to readFile to report.
    void readFiles(const Folder& folder, const std::vector<std::string>& names);
    int remove(const Folder& folder, std::string_view name);

    // The file system checked now, as fsck.fat -n finds it: 0 clean, 1
    // damaged (its findings in `report`), 2 not checked (why in `report`).
    // repair: then, under an exclusive lock, what fsck.fat -a would do:
    // the sectors it changes written back in place, their original bytes
    // kept first in a new file beside the image (named in `report`); 0 only
    // when the check after is clean.
    int fsck(bool repair, std::string& report);

    // Finishes or drops a replacement that a killed run left in the root.
    int completeLeftovers();
    // Which names a finished staging may put in place (short names, upper
    // case); unset: any short name but the scratch names.
    std::function<bool(std::string_view)> ownName;
    // What repairs the image, named in the messages about damage, from its
    // shown name ("disk.img@2"); unset: fsck.fat -a on it.
    std::function<std::string(const std::string&)> repairCommand;
    // What the run found and the user should hear once: lines for
    // standard error (a leftover not finished, lost clusters, no check).
    const std::vector<std::string>& notices() const { return notices_; }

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
    // Whether a short name is one of a replacement's temporary names or its
    // record of names.
    static bool ScratchName(std::string_view shortName);

private:
    FatImage() = default;

    struct Run {
        int status = -1;       // exit status, -1: not run or killed
        std::string out;
        std::string err;
    };
    // A started process; `early` is the outcome of one that never started.
    struct Child {
        int pid = -1;
        int out = -1, err = -1;   // its pipes
        std::string tool;
        Run early;
    };
    // Runs tool with the image argument and `args`; `fd` (if >= 0) is given to
    // the child as /proc/self/fd/3.
    Run run(const char* tool, std::vector<std::string> args, int fd = -1);
    // Starts what run() runs, counted the same; finish() ends it.
    Child start(const char* tool, std::vector<std::string> args, int fd = -1);
    struct Call {
        const char* tool;
        std::vector<std::string> args;
        int fd;
    };
    // Starts several at once, counted in their order.
    std::vector<Child> startAll(std::vector<Call> calls);
    // Starts `program` with argv (argv[0] its name) as start() does,
    // uncounted; its output goes to the file outputFd when >= 0. lockToo:
    // it holds the image and its lock as kChildLockFd.
    Child spawn(const std::string& program, std::vector<std::string> argv, int fd, int outputFd = -1,
                bool lockToo = true);
    // Reads the children's output and waits for them all, each within
    // callSeconds; their outcomes in their order.
    std::vector<Run> finish(std::vector<Child>& children);
    int errorOf(const Run& r, bool writing) const;
    std::string dosPath(const Folder& folder, std::string_view name) const;
    int writeCheck();
    int reserveBlocks();
    int checkStillNamed();
    // 0 when the file system may be written: fsck.fat found nothing, or
    // only lost clusters and a wrong free count (said once in notices());
    // recovering: the start's recovery of leftovers, which a killed write's
    // own findings do not stop either. Else dos::kWriteProtectedDisk, with the
    // reason in refusal(); an image not checked is refused too, unless the
    // check was left out on purpose (no fsck.fat, too much to copy).
    int checkFileSystem(bool recovering = false);
    // How the check came out, once it has ended.
    enum class Checked { Pending, Clean, Skipped, Failed, Found };
    Checked checkOutcome_ = Checked::Pending;
    std::string checkWhy_;     // Skipped and Failed: why
    std::string checkText_;    // Found: fsck.fat's own words
    FsckFindings findings_;
    void noteOnce(const std::string& line);
    // A FAT32 free-cluster count set to "unknown".
    int forgetFreeCount();
    // fsck.fat -a on a copy of the file system, and the sectors it changed
    // written back; false with `report` saying why.
    bool repairCopy(const std::string& fsck, std::string& report);
    std::string repairHint() const;
    std::string shownName() const;   // the image's path, "@N" for its partition N
    // fsck.fat started in the background, finished by checkFileSystem;
    // dropCheck ends one still running, to be run again before a write.
    // asked: for the fsck command, which copies more of a partition out.
    void startCheck(bool asked = false);
    void dropCheck();
    void finishCheck();   // waits for it, and reads what it found
    bool checkEarly_ = false;  // started while the root's first listing runs
    Child check_;
    int checkOutput_ = -1;     // memory file of its output
    // No other open of the image file exists (a quick proof; false: look).
    bool openedOnlyHere() const;
    // The files just written to `folder` (with the memory files of what they
    // should hold) read back together and compared; `meanwhile` runs while
    // they are read.
    int verifyWritten(const Folder& folder, const std::vector<std::pair<std::string, int>>& files,
                      const std::function<void()>& meanwhile = {});
    int sync() const;   // fdatasync of the image; 0 or a LastError value
    // The image file as this program last changed it (or opened it):
    // checkStillNamed refuses one changed since by another program, as
    // seen before each mtools run (lookForOtherChanges) and after it the
    // image's own again (noteOwnChanges).
    mutable struct stat stamp_ {};
    mutable bool changedElsewhere_ = false;
    bool asLastSeen() const;
    void noteOwnChanges() const;
    void lookForOtherChanges() const;
    // A private host folder (mkdtemp) that batched mcopy calls read from
    // and write into, given to them as /proc/self/fd/3; -1 when none can be
    // made. Removed with the image.
    int scratch();
    void clearScratch();
    // Keeps the files copied into the scratch folder from `folder` (only
    // those `wanted`, when given) that are what its listing says.
    void keepCopied(const Folder& folder, const std::vector<std::string>* wanted);
    // A file of writeFiles: its target's short name, the attributes it is
    // given beside archive, its size.
    struct Staged {
        FatWrite* file = nullptr;
        std::string target;
        uint8_t extra = 0;      // read-only, hidden and system bits
        uint64_t size = 0;
        bool fresh = false;     // no file of that name yet
    };
    // The files to write; those to delete (that exist) into `gone`.
    std::vector<Staged> stagedFiles(const Folder& folder, std::vector<FatWrite>& files, std::vector<Staged>& gone);
    // `gone`: a memory file of the names deleted (kFatGoneName), or -1.
    int stageFiles(const Folder& folder, const std::vector<Staged>& items, int gone);
    // Read back, attributes, flush, the record, flush.
    int makeStagingWhole(const Folder& folder, const std::vector<Staged>& items, int gone);
    int moveStaged(const Folder& folder, std::vector<Staged>& items, std::vector<Staged>& gone);
    // One new file alone, which needs no record: written as a temporary
    // file, read back, renamed (one directory entry, one sector).
    void writeNewAlone(const Folder& folder, Staged& item);
    // The files to delete, alone: one mdel.
    void removeAll(const Folder& folder, std::vector<Staged>& gone);
    void keepWritten(const Folder& folder, const std::vector<Staged>& items, const std::vector<Staged>& gone);
    void dropStaging(const Folder& folder);
    // What a write left in `folder`: a staging not recorded whole dropped,
    // one recorded whole moved into place (rollForward).
    int finishStaging(const Folder& folder);
    int rollForward(const Folder& folder);
    int finishTemporaries(const std::vector<std::string>& temps, bool journal);
    bool mayPlace(std::string_view name) const;
    void forgetFolder(const Folder& folder);
    std::vector<std::string> notices_;
    std::vector<std::string> early_;
    int scratchFd_ = -1;
    std::string scratchPath_;

    DiskImage where_;
    std::string path_;
    std::string imageArg_;     // "PATH@@OFFSET"
    int fd_ = -1;
    int writerFd_ = -1;       // held while this is the image's writer
    bool locked_ = false;     // the flock held (shared unless writing_)
    bool writing_ = false;    // the flock held exclusively
    // Before a write: the image's writer, holding the flock exclusively
    // once the readers are done. 0 or dos::kSharingViolation.
    int beginWrite();
    bool writable_ = false;
    bool reserved_ = false;    // the file system's blocks all exist on the host
    bool checkOpeners_ = true;
    bool checked_ = false;     // fsck.fat has looked at the image
    int leftoverError_ = 0;    // what the start could not finish refuses every write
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
