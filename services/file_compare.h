// Comparing two files byte for byte.
#pragma once

#include <string>

enum class Sameness { Same, Different, Unreadable };

// Whether two files hold the same bytes. Two missing files are the same; a
// missing one and one that exists differ. Unreadable: LastError tells why.
Sameness CompareFiles(const std::string& a, const std::string& b);
