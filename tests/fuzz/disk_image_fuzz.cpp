// Crafted disk images through the probe that finds the FAT file system
// (MBR and its logical drives, a VHD footer, the boot sector). The first
// byte picks the partition asked for and whether the rest is the whole
// image or changes laid over a valid partitioned one (an MBR whose first
// partition holds a FAT16 boot sector), which reaches the deeper checks.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/drive/disk_image.h"

namespace {

constexpr size_t kImageSize = 64 * 1024;

std::vector<uint8_t> Template() {
    std::vector<uint8_t> img(kImageSize, 0);
    auto put16 = [&](size_t at, unsigned v) {
        img[at] = static_cast<uint8_t>(v);
        img[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    auto put32 = [&](size_t at, unsigned v) {
        put16(at, v & 0xFFFF);
        put16(at + 2, v >> 16);
    };
    // MBR: partition 1, active, type 06, from sector 1 for 100 sectors.
    img[446] = 0x80;
    img[446 + 4] = 0x06;
    put32(446 + 8, 1);
    put32(446 + 12, 100);
    img[510] = 0x55;
    img[511] = 0xAA;
    // Its boot sector.
    uint8_t* b = img.data() + 512;
    b[0] = 0xEB;
    b[1] = 0x3C;
    b[2] = 0x90;
    std::memcpy(b + 3, "MSWIN4.1", 8);
    put16(512 + 11, 512);
    b[13] = 1;
    put16(512 + 14, 1);
    b[16] = 2;
    put16(512 + 17, 16);
    put16(512 + 19, 100);
    b[21] = 0xF8;
    put16(512 + 22, 1);
    std::memcpy(b + 54, "FAT16   ", 8);
    b[510] = 0x55;
    b[511] = 0xAA;
    return img;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const std::vector<uint8_t> base = Template();
    const int partition = data[0] & 7;
    std::vector<uint8_t> img;
    if (data[0] & 0x80) {
        img = base;
        for (size_t i = 1; i < size && i - 1 < img.size(); ++i) img[i - 1] ^= data[i];
    } else {
        img.assign(data + 1, data + size);
    }
    int fd = ::memfd_create("disk-image-fuzz", MFD_CLOEXEC);
    if (fd < 0) std::abort();
    if (!img.empty() && ::write(fd, img.data(), img.size()) != static_cast<ssize_t>(img.size())) std::abort();
    const DiskImage found = ProbeDiskImage("/proc/self/fd/" + std::to_string(fd), partition);
    ::close(fd);
    if (found.error.empty()) {
        const uint64_t end = img.size() - (found.vhd ? 512 : 0);
        if (found.fatBits != 12 && found.fatBits != 16 && found.fatBits != 32) std::abort();
        if (found.size == 0 || found.offset + found.size > end || found.offset % 512 != 0) std::abort();
        if (partition != 0 && found.partition != partition) std::abort();
        if (found.description.empty()) std::abort();
    } else if (found.description.size() > 0 && found.offset + found.size > img.size()) {
        std::abort();
    }
    return 0;
}
