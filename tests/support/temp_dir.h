// A temporary folder for tests, removed with everything in it.
#pragma once

#include <filesystem>
#include <set>
#include <string>

// The whole contents of a file ("" when it cannot be read).
std::string ReadHostFile(const std::filesystem::path& path);

// A temporary folder that is removed with its contents.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    // Write a file below the folder (binary, exactly these bytes).
    void write(const std::string& relative, const std::string& bytes) const;
    std::string read(const std::string& relative) const;
    bool exists(const std::string& relative) const;
    // Every path below the folder, to see that nothing was added or removed.
    std::set<std::string> listing() const;

private:
    std::filesystem::path path_;
};
