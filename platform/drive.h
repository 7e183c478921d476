// Drive C: over a host folder: DOS names and errors, the DOS current
// directory. Shared by the terminal and the test platform.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// LastError values for DOS and device errors.
namespace dos {
constexpr int kNotReady = 2;          // device: drive not ready
constexpr int kWriteFault = 10;       // device: write fault (or disk full)
constexpr int kGeneralFailure = 12;   // device: general failure
constexpr int kFileNotFound = 258;
constexpr int kPathNotFound = 259;
constexpr int kTooManyFiles = 260;
constexpr int kAccessDenied = 261;
constexpr int kInvalidDrive = 271;
constexpr int kWriteProtected = 275;
}  // namespace dos

// The LastError value for a host errno (EINTR is the caller's to retry).
// folderMissing: ENOENT because a folder on the way is missing.
int DosErrorFromErrno(int err, bool folderMissing = false);

struct ResolvedPath {
    int error = 0;                  // 0, or a LastError value
    std::filesystem::path host;     // host path (spelling on disk where it exists)
    bool exists = false;            // the last component exists
};

class Drive {
public:
    // root: the host folder that is C:\. followProcess: keep the process's
    // working folder on the DOS current directory.
    explicit Drive(std::filesystem::path root, bool followProcess = false);

    const std::filesystem::path& root() const { return root_; }

    // Make the host folder `hostDir` (inside the root) the current directory.
    // Returns 0, or dos::kPathNotFound when it is not a folder inside the root.
    int setCurrentHostDir(const std::filesystem::path& hostDir);

    // The current directory below the root, components as spelled on disk
    // and joined by '\' (empty for the root).
    std::string currentDir() const;

    // DOS change directory ("\\", "C:\\UTIL", "SUB", "..").
    int changeDir(std::string_view dosPath);

    // 0 for drive numbers that name C: (0 current, 3 C), else dos::kInvalidDrive.
    static int checkDrive(int driveNumber);

    // Map a DOS name onto the host. Letter case is ignored one component at a
    // time (an exact match first, else the first case-insensitive match in
    // name order). Never leaves the root: ".." above it, or a link whose
    // target lies outside, is dos::kPathNotFound. A missing last component is
    // no error: `exists` is false and `host` names it as the program spelled it.
    // allowWildcards: '*' and '?' may stand in the last component (left as is);
    // otherwise they give dos::kFileNotFound.
    ResolvedPath resolve(std::string_view dosName, bool allowWildcards = false) const;

private:
    std::filesystem::path root_;          // canonical
    std::vector<std::string> current_;    // components below the root
    bool followProcess_;

    bool insideRoot(const std::filesystem::path& p) const;
};
