// Reading a file's bytes whole, and comparing two files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Hands the file's bytes to `take` in pieces, in order. 0, or -1 with the
// error in LastError.
int16_t ReadFileChunks(const std::string& name, const std::function<void(std::string_view)>& take);

enum class Sameness { Same, Different, Unreadable };

// Whether two files hold the same bytes. Two missing files are the same; a
// missing one and one that exists differ. Unreadable: LastError tells why.
Sameness CompareFiles(const std::string& a, const std::string& b);

// The file's name as spelled on disk; as given when there is no such file.
std::string DiskSpelling(const std::string& name);
