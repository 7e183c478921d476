// Private to the drive room: what the parts of FatImage share (the
// descriptors a child is given, names and folder keys, owned descriptors).
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drive/fat_image.h"

namespace fat {

constexpr int kChildFd = 3;
constexpr int kChildLockFd = 4;    // the child holds the drive lock too
constexpr const char* kChildPath = "/proc/self/fd/3";
constexpr const char* kChildImagePath = "/proc/self/fd/4";   // kChildLockFd
constexpr uint64_t kKeptSize = 1u << 20;   // files kept in memory once read
constexpr uint64_t kAskedCopyLimit = 1ull << 30;   // data copied out for the fsck command

inline char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

inline std::string upperAll(std::string s) {
    for (char& c : s) c = upper(c);
    return s;
}

inline std::string trimRight(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return std::string(s);
}

inline std::string trimLeft(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    return std::string(s);
}

inline std::string folderKey(const FatImage::Folder& folder) {
    std::string key;
    for (const auto& part : folder) key += (key.empty() ? "" : "\\") + part;
    return key;
}

// A descriptor of one function's own, closed on every way out of it.
struct OwnedFd {
    int fd = -1;
    OwnedFd() = default;
    explicit OwnedFd(int f) : fd(f) {}
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    ~OwnedFd() { reset(); }
    int get() const { return fd; }
    void reset(int f = -1) {
        if (fd >= 0) ::close(fd);
        fd = f;
    }
};

inline int memoryFile(const char* name) { return ::memfd_create(name, MFD_CLOEXEC); }

// The full path of a program found on PATH, or empty.
std::string findProgram(const char* name);
// The lines of a tool's output, without their ends.
std::vector<std::string> lines(const std::string& text);
// Where fsck.fat is (PATH, then /usr/sbin and /sbin); empty for nowhere.
std::string fsckProgram();
// Reads or writes all `n` bytes at `at`; false when it cannot.
bool preadAll(int fd, uint8_t* buf, size_t n, uint64_t at);
bool pwriteAll(int fd, const uint8_t* buf, size_t n, uint64_t at);
// What fsck.fat reads of the file system of `size` bytes at `offset` of
// `from`, copied to the start of `to`: 0 when copied, 1 when it holds
// more than `limit` bytes, -1 when it cannot be copied.
int copyForCheck(int from, uint64_t offset, uint64_t size, int to, uint64_t limit);
// Why a write is refused while other processes have the image open.
std::string openersMessage(const std::string& path, const std::string& others);

}  // namespace fat
