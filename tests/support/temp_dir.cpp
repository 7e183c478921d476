/*
 * Makes a uniquely named folder under the system's temporary directory and resolves the names
 * given to it below that folder. The destructor first adds owner rights throughout the tree and
 * then deletes it.
 */
#include "tests/support/temp_dir.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

TempDir::TempDir() {
    // mkdtemp replaces the six X's inside this string, so it needs a writable buffer, and the path
    // is taken from it only after the call.
    std::string tmpl = (fs::temp_directory_path() / "bootdeck-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    // The error_code overloads keep these calls from throwing file system errors out of a
    // destructor, which would end the test run.
    std::error_code ec;
    // Read-only files and folders made by a test must not stop the clean-up.
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

void TempDir::write(const std::string& relative, const std::string& bytes) const {
    fs::path p = path_ / relative;
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadHostFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string TempDir::read(const std::string& relative) const { return ReadHostFile(path_ / relative); }

bool TempDir::exists(const std::string& relative) const { return fs::exists(path_ / relative); }

std::set<std::string> TempDir::listing() const {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(path_)) names.insert(e.path().string());
    return names;
}
