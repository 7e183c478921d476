// FAT disk images for tests, made with mkfs.fat, sfdisk and mtools, and
// checked with fsck.fat and mtype. Test-framework free: the benchmarks use
// them too.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

struct FatKind {
    const char* label;
    int bits;
    int megabytes;      // 0: a 1.44 MB floppy
    int startSector;    // 0: no partition table
    int sectors = 0;    // the whole disk's size in sectors, in place of megabytes
};

// The three kinds every image test runs on.
inline const std::vector<FatKind>& FatKinds() {
    static const std::vector<FatKind> kinds = {
        {"FAT12 floppy", 12, 0, 0},
        {"FAT16 at sector 63", 16, 32, 63},
        {"FAT32 at sector 2048", 32, 64, 2048},
    };
    return kinds;
}

// A failing case names its image rather than dumping the struct's bytes.
inline void PrintTo(const FatKind& kind, std::ostream* os) { *os << kind.label; }

// sfdisk on an image file: no kernel to tell, nothing to sync.
constexpr const char* kSfdisk = "sfdisk -q --no-reread --no-tell-kernel ";

inline std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs a shell command of the fixture; its output.
inline std::string Sh(const std::string& cmd, int* status = nullptr) {
    std::string out;
    FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int rc = ::pclose(p);
    if (status) *status = rc;
    return out;
}

// An image file and the place of its file system, with mtools at hand.
struct FatImageFile {
    std::filesystem::path path;
    FatKind kind;
    uint64_t offset = 0;

    std::string at() const { return Quote(path.string() + "@@" + std::to_string(offset)); }
    // mtools command on the image ("mdir -a", args appended).
    std::string m(const std::string& tool, const std::string& args) const {
        return Sh("MTOOLS_NO_VFAT=1 " + tool + " -i " + at() + " " + args);
    }
    void put(const std::string& name, const std::string& bytes, const std::string& attrs = "",
             bool longNames = false) const {
        std::filesystem::path src = path.parent_path() / "put.tmp";
        std::ofstream(src, std::ios::binary) << bytes;
        std::string env = longNames ? "" : "MTOOLS_NO_VFAT=1 ";
        Sh(env + "mcopy -o -i " + at() + " " + Quote(src.string()) + " " + Quote("::" + name));
        if (!attrs.empty()) Sh("mattrib -i " + at() + " " + attrs + " " + Quote("::" + name));
        std::filesystem::remove(src);
    }
    // The bytes of a file as mtype reads them; "<missing>" when mtype fails.
    std::string type(const std::string& name) const {
        int status = 0;
        std::string out = Sh("mtype -i " + at() + " " + Quote("::" + name) + " 2>/dev/null", &status);
        return status == 0 ? out : "<missing>";
    }
    std::string attrs(const std::string& name) const {
        std::string out = Sh("mattrib -X -i " + at() + " " + Quote("::" + name));
        while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
        return out;
    }
    // Short names in the root, upper case, in directory order.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        std::istringstream in(Sh("MTOOLS_NO_VFAT=1 mdir -a -f -i " + at() + " ::"));
        std::string line;
        while (std::getline(in, line)) {
            if (line.size() < 13 || line[0] == ' ' || line[8] != ' ' || line.rfind("Directory", 0) == 0) continue;
            std::string base = line.substr(0, 8), ext = line.substr(9, 3);
            while (!base.empty() && base.back() == ' ') base.pop_back();
            while (!ext.empty() && ext.back() == ' ') ext.pop_back();
            std::string n = ext.empty() ? base : base + "." + ext;
            for (char& c : n) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            out.push_back(n);
        }
        return out;
    }
    // fsck.fat -n on the file system's bytes; empty when clean, else its report.
    std::string fsck() const {
        std::filesystem::path fs = path.parent_path() / "fsck.img";
        Sh("dd if=" + Quote(path.string()) + " of=" + Quote(fs.string()) + " bs=1M iflag=skip_bytes skip=" +
           std::to_string(offset) + " conv=sparse status=none");
        int status = 0;
        std::string out = Sh("fsck.fat -n " + Quote(fs.string()), &status);
        std::filesystem::remove(fs);
        return status == 0 ? "" : out;
    }
};

// Makes an empty image of `kind` at `path`.
inline FatImageFile MakeFatImage(const std::filesystem::path& path, const FatKind& kind) {
    FatImageFile img{path, kind, static_cast<uint64_t>(kind.startSector) * 512};
    std::string p = Quote(path.string());
    std::string bits = std::to_string(kind.bits);
    if (kind.startSector == 0) {
        Sh("mkfs.fat -C -F " + bits + " " + p + " 1440");
    } else {
        uint64_t sectors = kind.sectors ? kind.sectors : static_cast<uint64_t>(kind.megabytes) * 2048;
        const char* type = kind.bits == 32 ? "0c" : kind.bits == 16 ? "06" : "01";
        Sh("truncate -s " + std::to_string(sectors * 512) + " " + p);
        Sh("printf 'start=" + std::to_string(kind.startSector) + ", type=" + type + ", bootable\\n' | sfdisk -q " + p);
        Sh("mkfs.fat --offset " + std::to_string(kind.startSector) + " -F " + bits + " " + p + " " +
           std::to_string((sectors - kind.startSector) / 2));
    }
    return img;   // a missing or broken image shows in the first probe of it
}

// Damage of the kinds fsck.fat finds, made by hand in the image's bytes.
namespace fat_damage {

inline unsigned Word(const unsigned char* p) { return p[0] | p[1] << 8; }

// The boot sector of the image's file system.
inline void ReadBoot(const FatImageFile& f, unsigned char (&boot)[512]) {
    std::ifstream in(f.path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(f.offset));
    in.read(reinterpret_cast<char*>(boot), sizeof boot);
}

// The byte offsets in the image of each FAT copy.
inline std::vector<uint64_t> FatCopies(const FatImageFile& f) {
    unsigned char b[512];
    ReadBoot(f, b);
    const uint64_t sector = Word(b + 11);
    uint64_t fatSectors = Word(b + 22);
    if (fatSectors == 0) fatSectors = Word(b + 36) | static_cast<uint64_t>(Word(b + 38)) << 16;
    std::vector<uint64_t> out;
    for (unsigned i = 0; i < b[16]; ++i) out.push_back(f.offset + (Word(b + 14) + i * fatSectors) * sector);
    return out;
}

}  // namespace fat_damage

// Cluster `cluster` (free on a nearly empty image) marked as the end of a
// chain in every FAT copy, with no file holding it: one lost cluster.
inline void LoseCluster(const FatImageFile& f, uint64_t cluster = 100) {
    std::fstream io(f.path, std::ios::in | std::ios::out | std::ios::binary);
    for (uint64_t fat : fat_damage::FatCopies(f)) {
        if (f.kind.bits == 12) {
            const uint64_t at = fat + cluster * 3 / 2;
            unsigned char p[2];
            io.seekg(static_cast<std::streamoff>(at));
            io.read(reinterpret_cast<char*>(p), 2);
            if (cluster % 2) {
                p[0] = static_cast<unsigned char>(p[0] | 0xF0);
                p[1] = 0xFF;
            } else {
                p[0] = 0xFF;
                p[1] = static_cast<unsigned char>(p[1] | 0x0F);
            }
            io.seekp(static_cast<std::streamoff>(at));
            io.write(reinterpret_cast<char*>(p), 2);
        } else {
            const int bytes = f.kind.bits / 8;
            io.seekp(static_cast<std::streamoff>(fat + cluster * bytes));
            io.write(bytes == 2 ? "\xFF\xFF" : "\xFF\xFF\xFF\x0F", bytes);
        }
    }
}

// FAT32: the free count of the FSInfo sector says the disk is full.
inline void StaleFreeCount(const FatImageFile& f) {
    unsigned char b[512];
    fat_damage::ReadBoot(f, b);
    std::fstream io(f.path, std::ios::in | std::ios::out | std::ios::binary);
    io.seekp(static_cast<std::streamoff>(f.offset + fat_damage::Word(b + 48) * 512ull + 488));
    io.write("\0\0\0\0", 4);
}

// FAT12 and FAT16: the second root entry starts at the first one's cluster.
inline void CrossLink(const FatImageFile& f) {
    unsigned char b[512];
    fat_damage::ReadBoot(f, b);
    std::fstream io(f.path, std::ios::in | std::ios::out | std::ios::binary);
    const uint64_t root = f.offset + (fat_damage::Word(b + 14) + static_cast<uint64_t>(b[16]) * fat_damage::Word(b + 22)) *
                                         fat_damage::Word(b + 11);
    char first[2];
    io.seekg(static_cast<std::streamoff>(root + 26));
    io.read(first, 2);
    io.seekp(static_cast<std::streamoff>(root + 32 + 26));
    io.write(first, 2);
}
