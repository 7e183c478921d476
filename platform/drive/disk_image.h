// Finding the FAT file system in a disk image file: a whole disk with an
// MBR partition table, a partitionless floppy or superfloppy, either raw or
// as a fixed-size VHD. Reads the file only; never writes.
#pragma once

#include <cstdint>
#include <string>

struct DiskImage {
    std::string error;        // empty: found; else what was found instead
    uint64_t offset = 0;      // byte offset of the boot sector in the file
    uint64_t size = 0;        // bytes of the file system
    int fatBits = 0;          // 12, 16 or 32
    int partition = 0;        // MBR partition number, 0 for none
    bool vhd = false;         // the file ends in a fixed VHD footer
    std::string description;  // e.g. "FAT16, partition 1 at byte 1048576"
};

// "FILE@N": the part before the last '@' and partition N (1 to 4 primary,
// 5 on the logical drives). No such suffix: the whole name, partition 0.
struct ImageName {
    std::string file;
    int partition = 0;        // 0: the first FAT partition, the active one first
};
ImageName SplitImageName(const std::string& name);

// Opens `path` read-only and looks for the file system, in partition
// `partition` when it is not 0. `error` says what was found instead.
DiskImage ProbeDiskImage(const std::string& path, int partition);
