/*
 * Finds a FAT file system inside a regular file and reports its place, or a phrase for what was
 * found instead. ProbeDiskImage opens the file, takes a VHD footer off the size, and tries the
 * first sector as a FAT boot sector before reading it as a partition table, since both can end in
 * the same 55 AA signature. A partition chosen from the primary and logical entries then passes
 * the same boot sector check as an unpartitioned image. Result and error text collect in one
 * DiskImage that the helpers fill by reference.
 */
#include "platform/drive/disk_image.h"
#include "platform/drive/drive_detail.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

constexpr uint64_t kSector = 512;

// Built byte by byte, so neither the host's byte order nor the alignment of `p` matters: 00 02
// gives 0x0200, or 512.
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) { return le16(p) | static_cast<uint32_t>(le16(p + 2)) << 16; }
uint32_t be32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

// Compares without a length check, so `p` must have s.size() readable bytes. A literal is measured
// up to its first NUL, so a magic with a zero byte inside would be cut short.
bool startsWith(const uint8_t* p, std::string_view s) { return std::memcmp(p, s.data(), s.size()) == 0; }

std::string hex2(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02Xh", v & 0xFF);
    return buf;
}

struct Sector {
    std::array<uint8_t, kSector> b{};
    bool signature() const { return b[510] == 0x55 && b[511] == 0xAA; }
};

// Owns the descriptor it is given and closes it on destruction. Hand it on by reference, since a
// copy would close the same descriptor again.
class ImageFile {
public:
    explicit ImageFile(int fd) : fd_(fd) {}
    ~ImageFile() { ::close(fd_); }
    // The 512 bytes at `offset`; false when the file ends before them.
    bool read(uint64_t offset, Sector& out) const {
        // pread may return fewer bytes than asked for, so the loop goes on from what it has. End
        // of file and a read error both give false, and `out` may then be partly filled.
        size_t have = 0;
        while (have < kSector) {
            ssize_t n = ::pread(fd_, out.b.data() + have, kSector - have, static_cast<off_t>(offset + have));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            have += static_cast<size_t>(n);
        }
        return true;
    }

private:
    int fd_;
};

// A FAT boot sector's geometry, or why it is not one.
struct Fat {
    bool ok = false;
    int bits = 0;
    uint64_t bytes = 0;
};

Fat ReadFat(const Sector& s) {
    Fat f;
    FatLayout layout;
    if (!ReadFatLayout(s.b.data(), layout)) return f;
    f.bits = layout.bits;
    f.bytes = layout.totalSectors * layout.bytesPerSector;
    f.ok = true;
    return f;
}

// What a first sector that is no FAT boot sector and no partition table
// holds, as far as it tells.
std::string Foreign(const ImageFile& file, const Sector& s) {
    const uint8_t* b = s.b.data();
    if (startsWith(b, "QFI\xFB")) return be32(b + 4) == 1 ? "a QCOW image" : "a qcow2 image";
    if (startsWith(b, "QED")) return "a QED image";
    // This magic sits at byte 0x40, behind a text banner, so a test at byte 0 would not find it.
    if (le32(b + 0x40) == 0xBEDA107F) return "a VDI image";
    if (startsWith(b, "KDMV") || startsWith(b, "# Disk DescriptorFile")) return "a VMDK image";
    if (startsWith(b, "vhdxfile")) return "a VHDX image";
    // A fixed VHD has its footer only at the end. DropVhdFooter has already looked there, so this
    // catches a file with the mark at the front.
    if (startsWith(b, "conectix")) return "a dynamic or differencing VHD image (only fixed-size VHD images work)";
    if (startsWith(b, "Bochs Virtual HD Image")) return "a Bochs growing image";
    if (startsWith(b, "WithoutFreeSpace") || startsWith(b, "WithouFreSpacExt")) return "a Parallels image";
    if (b[0] == 0x1F && b[1] == 0x8B) return "gzip-compressed data";
    // The literal is split because "\xFD7" would read the 7 as another hex digit of the escape.
    if (startsWith(b, "\xFD" "7zXZ")) return "xz-compressed data";
    if (startsWith(b, "BZh")) return "bzip2-compressed data";
    if (startsWith(b, "\x28\xB5\x2F\xFD")) return "zstd-compressed data";
    if (startsWith(b, "PK\x03\x04")) return "a zip archive";
    if (startsWith(b, "7z\xBC\xAF\x27\x1C")) return "a 7-Zip archive";
    // Bytes 0 to 2 are the jump instruction; the system's name follows at byte 3.
    if (startsWith(b + 3, "NTFS    ")) return "an NTFS file system";
    if (startsWith(b + 3, "EXFAT   ")) return "an exFAT file system";
    Sector more;
    // The ext superblock starts at byte 1024 whatever the block size, with its magic 56 bytes in.
    // `more` is used only after a full read.
    if (file.read(1024, more) && le16(more.b.data() + 56) == 0xEF53) return "an ext2/3/4 file system";
    // 0x8000 is sector 16 of 2048 bytes, where the volume descriptors begin; a type byte comes
    // before "CD001".
    if (file.read(0x8000, more) && startsWith(more.b.data() + 1, "CD001")) return "an ISO 9660 CD image";
    bool zero = true;
    for (uint8_t c : s.b) zero = zero && c == 0;
    if (zero) return "a first sector of zeros (no boot sector)";
    if (s.signature()) return "a boot sector that is not FAT and no partition table";
    return "no FAT boot sector and no partition table";
}

struct Entry {
    int number;
    bool active;
    uint8_t type;
    uint64_t start;     // bytes
};

bool IsFatType(uint8_t t) {
    // Clearing bit 4 folds 0x16 into 0x06 and 0x1B into 0x0B, so the cases list only the plain
    // types.
    switch (t & 0xEF) {   // bit 4: the hidden variants
    case 0x01: case 0x04: case 0x06: case 0x0B: case 0x0C: case 0x0E: return true;
    default: return false;
    }
}

bool IsExtended(uint8_t t) { return t == 0x05 || t == 0x0F || t == 0x85; }

// The four primary entries, or none when the sector is no MBR.
std::vector<Entry> Primaries(const Sector& s) {
    std::vector<Entry> out;
    if (!s.signature()) return out;
    for (int i = 0; i < 4; ++i) {
        // The four 16-byte entries run from byte 446 to 510, where the signature starts. In each,
        // byte 0 is the status, byte 4 the type, bytes 8 to 11 the first sector and bytes 12 to 15
        // the sector count.
        const uint8_t* e = s.b.data() + 446 + 16 * i;
        // Another status value means these bytes are no table, so entries already collected are
        // dropped as well.
        if (e[0] != 0x00 && e[0] != 0x80) return {};
        // A blank slot is skipped but still counts: with slots 1 and 3 in use the numbers are 1
        // and 3.
        if (e[4] == 0 || le32(e + 12) == 0) continue;
        // kSector is 64 bits wide, so the product cannot overflow: sector 2048 becomes byte
        // 1048576.
        out.push_back({i + 1, e[0] == 0x80, e[4], le32(e + 8) * kSector});
    }
    return out;
}

// Logical drives of the first extended partition, numbered from 5.
std::vector<Entry> Logicals(const ImageFile& file, const std::vector<Entry>& primaries) {
    std::vector<Entry> out;
    for (const Entry& ext : primaries) {
        if (!IsExtended(ext.type)) continue;
        uint64_t ebr = ext.start;
        // The bound ends a chain whose links lead back to an earlier sector.
        for (int n = 5; n < 5 + 128; ++n) {
            Sector s;
            if (!file.read(ebr, s) || !s.signature()) break;
            const uint8_t* e = s.b.data() + 446;
            // A logical drive's start counts from its own table sector. A blank entry adds nothing
            // but still uses up its number.
            if (e[4] != 0 && le32(e + 12) != 0) out.push_back({n, false, e[4], ebr + le32(e + 8) * kSector});
            const uint8_t* next = e + 16;
            if (!IsExtended(next[4]) || le32(next + 8) == 0) break;
            // Links count from the start of the extended partition, not from the current table.
            // With that start at sector 1000, a link of 500 leads to sector 1500, and an entry of
            // 63 there starts at sector 1563.
            ebr = ext.start + le32(next + 8) * kSector;
        }
        break;
    }
    return out;
}

}  // namespace

// `b` must hold 512 bytes. `out` is written only when every check has passed.
bool ReadFatLayout(const uint8_t* b, FatLayout& out) {
    // A jump instruction or the boot signature, then a sane parameter block.
    if (!(b[0] == 0xEB || b[0] == 0xE9 || (b[510] == 0x55 && b[511] == 0xAA))) return false;
    const uint32_t bps = le16(b + 11), spc = b[13], reserved = le16(b + 14), fats = b[16];
    const uint32_t rootEntries = le16(b + 17), media = b[21], fat16 = le16(b + 22);
    if (bps != 512 && bps != 1024 && bps != 2048 && bps != 4096) return false;
    // A power of two shares no bit with the number below it: 8 & 7 is 0, while 6 & 5 is 4.
    if (spc == 0 || (spc & (spc - 1)) != 0) return false;
    if (reserved == 0 || fats == 0 || fats > 4) return false;
    if (media != 0xF0 && media < 0xF8) return false;
    // The 16-bit count is zero when the total is kept in the 32-bit field; the FAT size below
    // works the same way.
    const uint32_t total = le16(b + 19) ? le16(b + 19) : le32(b + 32);
    const uint32_t fatSectors = fat16 ? fat16 : le32(b + 36);
    if (total == 0 || fatSectors == 0) return false;
    // Rounds up to whole sectors: 224 entries of 32 bytes are 7168 bytes, or 14 sectors of 512. No
    // entries give 0.
    const uint64_t rootSectors = (rootEntries * 32ull + bps - 1) / bps;
    const uint64_t meta = reserved + static_cast<uint64_t>(fats) * fatSectors + rootSectors;
    // Keeps the unsigned subtraction below from wrapping.
    if (meta >= total) return false;
    const uint64_t clusters = (total - meta) / spc;
    // The cluster count alone sets the FAT width. A floppy of 2880 sectors with 1 reserved, two
    // FATs of 9 and 14 root sectors has 33 sectors of overhead, so 2847 clusters of one sector:
    // FAT12.
    const int bits = clusters < 4085 ? 12 : clusters < 65525 ? 16 : 32;
    // FAT32 has neither a 16-bit FAT size nor a fixed root folder, while FAT12 and FAT16 need that
    // folder. A count that disagrees with these fields is refused.
    if (bits == 32 && (fat16 != 0 || rootEntries != 0)) return false;
    if (bits != 32 && rootEntries == 0) return false;
    // Filled by position, so the order must match the members of FatLayout.
    out = {bits, bps, spc, reserved, fats, fatSectors, rootSectors, total, clusters};
    return true;
}

ImageName SplitImageName(const std::string& name) {
    ImageName out{name, 0};
    struct stat st;
    // A file that exists under the whole name wins, so one really called "disk@2" can still be
    // opened.
    if (::stat(name.c_str(), &st) == 0) return out;
    size_t at = name.rfind('@');
    // Needs a name before the '@' and one to three digits after it. "disk.img@12" splits into
    // "disk.img" and 12; "disk.img@" stays whole.
    if (at == std::string::npos || at == 0 || at + 1 >= name.size() || name.size() - at > 4) return out;
    int n = 0;
    for (size_t i = at + 1; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return out;
        n = n * 10 + (name[i] - '0');
    }
    if (n < 1) return out;
    return {name.substr(0, at), n};
}

namespace {

// The file system at `offset` of a file of `size` bytes, as partition
// `number` (0: none) described as `where`, into `out`; false with out.error
// when there is none that fits.
bool PlaceFileSystem(const ImageFile& file, uint64_t size, uint64_t offset, int number, const std::string& where,
                     DiskImage& out) {
    Sector boot;
    // `size` no longer counts a VHD footer, so a sector that can be read may still lie past the
    // end of the disk.
    if (!file.read(offset, boot) || offset + kSector > size) {
        out.error = where + " starts past the end of the file";
        return false;
    }
    Fat fat = ReadFat(boot);
    if (!fat.ok) {
        out.error = where + " holds no FAT file system";
        return false;
    }
    if (offset + fat.bytes > size) {
        out.error = where + " holds a FAT" + std::to_string(fat.bits) + " file system of " +
                    std::to_string(fat.bytes) + " bytes that runs past the end of the file";
        return false;
    }
    out.offset = offset;
    out.size = fat.bytes;
    out.fatBits = fat.bits;
    out.partition = number;
    out.description = "FAT" + std::to_string(fat.bits) +
                      (number ? ", partition " + std::to_string(number) + " at byte " + std::to_string(offset)
                              : std::string(", no partition table")) +
                      (out.vhd ? ", fixed VHD" : "");
    return true;
}

std::string PartitionName(const Entry& e) {
    return "partition " + std::to_string(e.number) + " (type " + hex2(e.type) + ")";
}

// Partition `partition` of the table's entries, else the active FAT
// partition, else the first FAT one; null with out.error when none will do.
const Entry* ChoosePartition(const std::vector<Entry>& entries, int partition, DiskImage& out) {
    // The result points into `entries`, so the vector must not change while it is in use. A
    // partition asked for by number is not tested for a FAT type; its boot sector decides later.
    if (partition != 0) {
        for (const Entry& e : entries) {
            if (e.number != partition) continue;
            if (IsExtended(e.type)) {
                out.error = PartitionName(e) + " is an extended partition; its logical drives are 5 and up";
                return nullptr;
            }
            return &e;
        }
        out.error = "a partition table without a partition " + std::to_string(partition);
        return nullptr;
    }
    const Entry* pick = nullptr;
    // Looks at primaries only. An active one replaces an inactive pick, never another active one,
    // so the first active FAT partition wins.
    for (const Entry& e : entries)
        if (IsFatType(e.type) && e.number <= 4 && (!pick || (e.active && !pick->active))) pick = &e;
    for (const Entry& e : entries)
        if (!pick && IsFatType(e.type)) pick = &e;
    if (!pick) {
        std::string types;
        for (const Entry& e : entries) types += (types.empty() ? "" : ", ") + hex2(e.type);
        out.error = "a partition table with no FAT partition (types " + types + ")";
    }
    return pick;
}

// The file's size without a fixed VHD footer (out.vhd then set); false
// with out.error for a VHD image of another kind.
bool DropVhdFooter(const ImageFile& file, uint64_t& size, DiskImage& out) {
    Sector footer;
    // No footer is a plain success with `size` unchanged. Two sectors are the least that leaves
    // any disk in front of a footer.
    if (size < 2 * kSector || !file.read(size - kSector, footer) || !startsWith(footer.b.data(), "conectix"))
        return true;
    if (be32(footer.b.data() + 60) != 2) {
        out.error = "a dynamic or differencing VHD image (only fixed-size VHD images work)";
        return false;
    }
    out.vhd = true;
    size -= kSector;
    return true;
}

}  // namespace

DiskImage ProbeDiskImage(const std::string& path, int partition) {
    DiskImage out;
    // A lease another program holds (as one looking for other openers
    // takes for a moment) refuses the open for a while: tried again for a
    // fifth of a second, then the file is in use.
    const int fd = OpenWithinLease(path, O_RDONLY);
    if (fd < 0) {
        out.busy = errno == EWOULDBLOCK;
        out.error = std::string(out.busy ? "it is in use by another program: " : "cannot open it: ") + std::strerror(errno);
        return out;
    }
    // From here `file` closes the descriptor on every return.
    ImageFile file(fd);
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        out.error = "it is not a regular file";
        return out;
    }
    uint64_t size = static_cast<uint64_t>(st.st_size);
    Sector first;
    if (!file.read(0, first)) {
        out.error = "a file of " + std::to_string(size) + " bytes, too short for a boot sector";
        return out;
    }
    if (!DropVhdFooter(file, size, out)) return out;
    if (ReadFat(first).ok) {
        if (partition != 0)
            out.error = "a FAT file system without a partition table, so there is no partition " +
                        std::to_string(partition);
        else
            PlaceFileSystem(file, size, 0, 0, "the image", out);
        return out;
    }
    std::vector<Entry> entries = Primaries(first);
    if (entries.empty()) {
        out.error = Foreign(file, first);
        return out;
    }
    for (const Entry& e : entries) {
        // A GPT disk carries this type in a protective MBR that covers the disk, so its entries do
        // not show the real partitions.
        if (e.type == 0xEE) {
            out.error = "a GPT partition table (only MBR partition tables are read)";
            return out;
        }
    }
    std::vector<Entry> logicals = Logicals(file, entries);
    // Must come before the choice, because growing the vector could leave `pick` pointing at freed
    // memory.
    entries.insert(entries.end(), logicals.begin(), logicals.end());
    if (const Entry* pick = ChoosePartition(entries, partition, out))
        PlaceFileSystem(file, size, pick->start, pick->number, PartitionName(*pick), out);
    return out;
}
