/*
 * Feeds image files to ProbeDiskImage and checks which FAT file system it finds, or which words
 * its error holds when it finds none. Small images are built in memory as strings and written out,
 * while partitioned ones come from command-line tools run through Sh. A successful probe is known
 * by its empty error; its offset is in bytes, whereas the tables here count 512-byte sectors. The
 * last test covers SplitImageName, which parts a trailing partition number from a path.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/fat_fixture.h"
#include "platform/drive/disk_image.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The stream is a temporary that closes at the end of the statement, so the bytes are in the file
// before a probe opens it.
void WriteBytes(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

void AppendBytes(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::app) << bytes;
}

// Each field overwrites as many bytes as it has, so the sector stays 512 bytes long as long as no
// field runs past the end.
std::string Sector(std::initializer_list<std::pair<size_t, std::string>> fields, bool signature) {
    std::string s(512, '\0');
    for (const auto& [at, bytes] : fields) s.replace(at, bytes.size(), bytes);
    if (signature) {
        s[510] = '\x55';
        s[511] = '\xAA';
    }
    return s;
}

// A fixed or dynamic VHD footer (type 2 fixed, 3 dynamic).
std::string VhdFooter(char type) {
    std::string f(512, '\0');
    f.replace(0, 8, "conectix");
    // The disk type is a big-endian 32-bit number at bytes 60 to 63, so setting its last byte is
    // enough.
    f[63] = type;
    return f;
}

}  // namespace

TEST(DiskImage, FindsTheFileSystemOfEachKind) {
    TempDir tmp;
    for (const FatKind& kind : FatKinds()) {
        fs::path p = tmp.path() / (std::to_string(kind.bits) + ".img");
        MakeFatImage(p, kind);
        DiskImage d = ProbeDiskImage(p.string(), 0);
        EXPECT_EQ(d.error, "") << kind.label;
        EXPECT_EQ(d.fatBits, kind.bits) << kind.label;
        EXPECT_EQ(d.offset, kind.startSector * 512u) << kind.label;
        // A file system that starts at sector 0 has no partition table before it and is reported
        // as partition 0.
        EXPECT_EQ(d.partition, kind.startSector ? 1 : 0) << kind.label;
        EXPECT_GT(d.size, 1000000u) << kind.label;

        // The same with a fixed VHD footer; a dynamic one is refused.
        fs::path vhd = tmp.path() / (std::to_string(kind.bits) + ".vhd");
        fs::copy_file(p, vhd);
        AppendBytes(vhd, VhdFooter(2));
        DiskImage v = ProbeDiskImage(vhd.string(), 0);
        EXPECT_EQ(v.error, "") << kind.label;
        EXPECT_TRUE(v.vhd);
        EXPECT_EQ(v.offset, d.offset);
        // Cutting the copy back to the raw image's length drops the first footer, so the dynamic
        // one takes its place instead of following it.
        fs::resize_file(vhd, fs::file_size(p));
        AppendBytes(vhd, VhdFooter(3));
        EXPECT_NE(ProbeDiskImage(vhd.string(), 0).error.find("dynamic"), std::string::npos);
    }
}

TEST(DiskImage, PicksTheActiveFatPartitionFirstOrTheOneNamed) {
    TempDir tmp;
    fs::path p = tmp.path() / "disk.img";
    Sh("truncate -s 40M " + Quote(p.string()));
    // 1: Linux, 2: FAT16, 3: FAT16 active, extended with one FAT16 logical drive (5).
    Sh(std::string("printf 'start=2048, size=8192, type=83\\nstart=10240, size=16384, type=06\\n"
       "start=26624, size=16384, type=06, bootable\\nstart=43008, type=05\\n"
       "start=45056, type=06\\n' | ") + kSfdisk + Quote(p.string()));
    // The partition table only gives types, so each FAT partition still needs a file system. The
    // 8192 blocks are of 1024 bytes, which is 16384 sectors, the size given to partitions 2 and 3.
    for (int start : {10240, 26624, 45056})
        Sh("mkfs.fat --offset " + std::to_string(start) + " -F 16 -s 2 " + Quote(p.string()) + " 8192");

    struct Case {
        int partition;
        uint64_t sector;     // 0: refused
        const char* error;
    } cases[] = {
        {0, 26624, ""},
        {2, 10240, ""},
        {5, 45056, ""},
        {1, 0, "partition 1 (type 83h) holds no FAT file system"},
        {4, 0, "extended partition"},
        {6, 0, "without a partition 6"},
    };
    for (const auto& c : cases) {
        DiskImage d = ProbeDiskImage(p.string(), c.partition);
        // An empty text is found in any string, so this proves nothing for the rows that should
        // succeed; the branch below demands an empty error for them.
        EXPECT_NE(d.error.find(c.error), std::string::npos) << c.partition << ": " << d.error;
        if (c.sector) {
            EXPECT_EQ(d.error, "") << c.partition;
            EXPECT_EQ(d.offset, c.sector * 512) << c.partition;
            EXPECT_EQ(d.fatBits, 16);
        }
    }
}

TEST(DiskImage, NamesWhatItFoundInsteadOfFat) {
    TempDir tmp;
    std::string vdi = Sector({{0, "<<< disk image >>>\n"}, {0x40, std::string("\x7f\x10\xda\xbe", 4)}}, false);
    struct Case {
        const char* label;
        // Bytes with zeros inside are built with an explicit length, because a plain literal would
        // end at its first zero.
        std::string bytes;
        const char* error;
    } cases[] = {
        {"qcow2", Sector({{0, "QFI\xFB"}, {4, std::string("\0\0\0\3", 4)}}, false) + std::string(65536, '\0'), "a qcow2 image"},
        {"vdi", vdi + std::string(4096, '\0'), "a VDI image"},
        {"vmdk", "# Disk DescriptorFile\nversion=1\n" + std::string(1024, ' '), "a VMDK image"},
        {"short", std::string(100, '\0'), "a file of 100 bytes, too short for a boot sector"},
        {"zeros", std::string(4096, '\0'), "a first sector of zeros"},
        {"ntfs", Sector({{0, "\xEB\x52\x90NTFS    "}}, true), "an NTFS file system"},
        {"no fat", Sector({{0, "\xEB\x3C\x90MSWIN4.1"}}, true), "not FAT and no partition table"},
        {"gzip", "\x1F\x8B\x08" + std::string(1024, '\0'), "gzip-compressed"},
    };
    for (const auto& c : cases) {
        fs::path p = tmp.path() / c.label;
        WriteBytes(p, c.bytes);
        DiskImage d = ProbeDiskImage(p.string(), 0);
        EXPECT_NE(d.error.find(c.error), std::string::npos) << c.label << ": " << d.error;
    }

    fs::path linux = tmp.path() / "linux.img";
    Sh("truncate -s 8M " + Quote(linux.string()) + " && printf 'start=2048, type=83\\n' | " + kSfdisk +
       Quote(linux.string()));
    EXPECT_EQ(ProbeDiskImage(linux.string(), 0).error, "a partition table with no FAT partition (types 83h)");
    fs::path gpt = tmp.path() / "gpt.img";
    Sh("truncate -s 8M " + Quote(gpt.string()) + " && printf 'label: gpt\\nstart=2048\\n' | " + kSfdisk +
       Quote(gpt.string()));
    EXPECT_NE(ProbeDiskImage(gpt.string(), 0).error.find("GPT"), std::string::npos);

    // A file system that claims more bytes than the file has.
    fs::path cut = tmp.path() / "cut.img";
    MakeFatImage(cut, FatKinds()[0]);
    // 720 * 1024 is 737280 bytes, less than the 1000000 that every kind's file system exceeds, so
    // the cut falls inside it.
    fs::resize_file(cut, 720 * 1024);
    EXPECT_NE(ProbeDiskImage(cut.string(), 0).error.find("runs past the end of the file"), std::string::npos);
    // With a partition named, the missing partition is reported rather than the cut.
    EXPECT_NE(ProbeDiskImage(cut.string(), 1).error.find("no partition 1"), std::string::npos);
}

TEST(DiskImage, SplitsAPartitionSuffixUnlessTheWholeNameIsAFile) {
    TempDir tmp;
    // Only this file exists. The disk.img rows show that a suffix is split off without the image
    // being there.
    tmp.write("a@2", "x");
    const std::string dir = tmp.path().string();
    struct Case {
        std::string name, file;
        // 0 means no partition was named, so "@0" is no suffix and stays in the file name, as do a
        // bare "@" and "@x".
        int partition;
    } cases[] = {
        {dir + "/disk.img@2", dir + "/disk.img", 2},
        {dir + "/disk.img@12", dir + "/disk.img", 12},
        {dir + "/a@2", dir + "/a@2", 0},
        {dir + "/disk.img@", dir + "/disk.img@", 0},
        {dir + "/disk.img@x", dir + "/disk.img@x", 0},
        {dir + "/disk.img@0", dir + "/disk.img@0", 0},
    };
    for (const auto& c : cases) {
        ImageName n = SplitImageName(c.name);
        EXPECT_EQ(n.file, c.file) << c.name;
        EXPECT_EQ(n.partition, c.partition) << c.name;
    }
}
