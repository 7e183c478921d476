// Finding the FAT file system in a disk image file: a whole disk with an
// MBR partition table, a partitionless floppy or superfloppy, either raw or
// as a fixed-size VHD. Reads the file only; never writes.
#pragma once

#include <cstdint>
#include <string>

struct DiskImage {
    std::string error;        // empty: found; else what was found instead
    bool busy = false;        // another program holds the file (a lease): in use, not unreadable
    uint64_t offset = 0;      // byte offset of the boot sector in the file
    uint64_t size = 0;        // bytes of the file system
    int fatBits = 0;          // 12, 16 or 32
    int partition = 0;        // MBR partition number, 0 for none
    bool vhd = false;         // the file ends in a fixed VHD footer
    std::string description;  // e.g. "FAT16, partition 1 at byte 1048576"
};

// Where a FAT file system keeps its parts, from its boot sector.
struct FatLayout {
    int bits = 0;                  // 12, 16 or 32
    uint32_t bytesPerSector = 0;
    uint32_t sectorsPerCluster = 0;
    uint32_t reservedSectors = 0;
    uint32_t fats = 0;
    uint32_t fatSectors = 0;       // of each copy of the FAT
    uint64_t rootSectors = 0;      // the fixed root folder (FAT12 and FAT16)
    uint64_t totalSectors = 0;
    uint64_t clusters = 0;         // data clusters, numbered from 2
    uint64_t dataStart() const {   // byte offset of cluster 2
        return (reservedSectors + static_cast<uint64_t>(fats) * fatSectors + rootSectors) * bytesPerSector;
    }
    uint64_t clusterBytes() const { return static_cast<uint64_t>(sectorsPerCluster) * bytesPerSector; }
};
// The layout in the 512-byte boot sector `sector`; false when it is no
// sane FAT boot sector.
bool ReadFatLayout(const uint8_t* sector, FatLayout& out);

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
