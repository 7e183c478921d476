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
