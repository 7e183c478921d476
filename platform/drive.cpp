/*
 * Maps DOS path names to files below one host folder and turns host errors into DOS error codes.
 * The current directory is kept as a list of names below the root; resolve starts from it for
 * relative names, and changeDir replaces it through setCurrentHostDir. Names are matched against
 * the disk one component at a time without regard to ASCII case, and symbolic links are checked so
 * that they do not lead out of the root.
 */
#include "platform/drive.h"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

// ENOENT does not tell whether the file or a folder before it is missing, so the caller says which
// through folderMissing.
int DosErrorFromErrno(int err, bool folderMissing) {
    switch (err) {
    case 0: return 0;
    case ENOENT: return folderMissing ? dos::kPathNotFound : dos::kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return dos::kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR: return dos::kAccessDenied;
    case EMFILE:
    case ENFILE: return dos::kTooManyFiles;
    case EROFS: return dos::kWriteProtected;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return dos::kWriteFault;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM: return dos::kNotReady;
    default: return dos::kGeneralFailure;
    }
}

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool hasWildcard(std::string_view s) {
    return s.find_first_of("*?") != std::string_view::npos;
}

bool equalNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Only A to Z are folded; bytes of non-ASCII letters must match exactly.
        auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The on-disk name in `dir` that `name` matches, or empty.
std::string matchEntry(const fs::path& dir, const std::string& name) {
    std::error_code ec;
    // An exact spelling wins without a scan of the folder. The link itself is examined, so a
    // dangling link counts as present.
    if (fs::symlink_status(dir / name, ec).type() != fs::file_type::not_found && !ec)
        return name;
    std::vector<std::string> hits;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        if (equalNoCase(entry, name)) hits.push_back(entry);
    }
    if (hits.empty()) return {};
    // Several entries may differ only in case. Taking the smallest makes the choice independent of
    // folder order: "readme.txt" finds "README.TXT" before "Readme.txt".
    return *std::min_element(hits.begin(), hits.end());
}

// Where the link `p` finally points, also when its target does not exist
// (weakly_canonical alone does not follow a dangling link).
fs::path linkTarget(fs::path p, std::error_code& ec) {
    // The limit ends a circle of links with an error. A relative target is taken from the folder
    // that holds the link; an absolute one replaces that folder.
    for (int hop = 0; hop < 40; ++hop) {
        fs::path next = fs::read_symlink(p, ec);
        if (ec) return {};
        p = fs::weakly_canonical(p.parent_path() / next, ec);
        std::error_code missing;
        if (ec || !fs::is_symlink(fs::symlink_status(p, missing))) return p;
    }
    ec = std::make_error_code(std::errc::too_many_symbolic_link_levels);
    return {};
}

}  // namespace

Drive::Drive(fs::path root, bool followProcess) : followProcess_(followProcess) {
    std::error_code ec;
    // insideRoot compares paths as text, so the root must have its own links resolved. A root that
    // cannot be resolved is only made absolute and normalized.
    root_ = fs::canonical(root, ec);
    if (ec) root_ = fs::absolute(root).lexically_normal();
}

// Compares whole components, so p must already be canonical. With root /data/c, the path /data/c2
// becomes ../c2 and is outside, while the root itself becomes "." and is inside.
bool Drive::insideRoot(const fs::path& p) const {
    fs::path rel = p.lexically_relative(root_);
    return !rel.empty() && *rel.begin() != "..";
}

int Drive::setCurrentHostDir(const fs::path& hostDir) {
    std::error_code ec;
    fs::path dir = fs::canonical(hostDir, ec);
    if (ec || !fs::is_directory(dir, ec) || !insideRoot(dir)) return dos::kPathNotFound;
    // Cleared only after the checks, so a refused folder leaves the current directory as it was.
    // For the root, the single part "." is skipped and the list stays empty.
    current_.clear();
    for (const auto& part : dir.lexically_relative(root_))
        if (part != ".") current_.push_back(part.string());
    if (followProcess_ && ::chdir(dir.c_str()) != 0) return DosErrorFromErrno(errno, true);
    return 0;
}

// The result has no drive letter and no leading backslash; at the root it is empty.
std::string Drive::currentDir() const {
    std::string out;
    for (const auto& c : current_) {
        if (!out.empty()) out += '\\';
        out += c;
    }
    return out;
}

// In DOS numbering 0 is the default drive and 3 is C:, the one drive there is.
int Drive::checkDrive(int driveNumber) {
    return driveNumber == 0 || driveNumber == 3 ? 0 : dos::kInvalidDrive;
}

int Drive::changeDir(std::string_view dosPath) {
    ResolvedPath r = resolve(dosPath);
    // A missing folder is reported as a path error, also where resolve speaks of a file.
    if (r.error) return r.error == dos::kFileNotFound ? dos::kPathNotFound : r.error;
    std::error_code ec;
    if (!r.exists || !fs::is_directory(r.host, ec)) return dos::kPathNotFound;
    return setCurrentHostDir(r.host);
}

// A missing last component is no error: host is then the path it would have and exists stays
// false, so a caller can tell a new name from a bad path.
ResolvedPath Drive::resolve(std::string_view name, bool allowWildcards) const {
    ResolvedPath out;
    if (name.size() >= 2 && name[1] == ':') {
        char d = name[0];
        if (d != 'C' && d != 'c') {
            out.error = dos::kInvalidDrive;
            return out;
        }
        name.remove_prefix(2);
    }
    std::vector<std::string> parts;
    // "C:NAME" without a separator after the colon is relative to the current directory too.
    if (name.empty() || !isSeparator(name.front())) parts = current_;
    std::vector<std::string> given;
    for (size_t i = 0; i < name.size();) {
        size_t j = i;
        while (j < name.size() && !isSeparator(name[j])) ++j;
        if (j > i) given.emplace_back(name.substr(i, j - i));
        i = j + 1;
    }
    // An empty name, or "C:" alone, is refused, but a lone separator has no parts either and means
    // the root.
    if (given.empty() && name.empty()) {
        out.error = dos::kFileNotFound;
        return out;
    }
    for (auto& g : given) {
        if (g == ".") continue;
        // Handled on the list of names before the disk is consulted: in SUB\ONE, "..\TWO" gives
        // SUB\TWO. Going above the root is an error.
        if (g == "..") {
            if (parts.empty()) {
                out.error = dos::kPathNotFound;
                return out;
            }
            parts.pop_back();
            continue;
        }
        parts.push_back(g);
    }

    fs::path dir = root_;
    std::error_code ec;
    for (size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        const std::string& comp = parts[i];
        if (hasWildcard(comp)) {
            // The pattern is handed back unexpanded behind its resolved folder, with exists left
            // false.
            if (last && allowWildcards) {
                out.host = dir / comp;
                return out;
            }
            out.error = last ? dos::kFileNotFound : dos::kPathNotFound;
            return out;
        }
        std::string hit = matchEntry(dir, comp);
        if (hit.empty()) {
            if (last) {
                // A new name keeps the spelling given, while the folders before it have their
                // on-disk spelling.
                out.host = dir / comp;
                return out;
            }
            out.error = dos::kPathNotFound;
            return out;
        }
        fs::path p = dir / hit;
        if (fs::is_symlink(fs::symlink_status(p, ec))) {
            // The target is used only for the check; the path goes on through the link's own name.
            fs::path target = linkTarget(p, ec);
            if (ec || !insideRoot(target)) {
                out.error = dos::kPathNotFound;
                return out;
            }
        }
        if (!last) {
            if (!fs::is_directory(p, ec)) {
                out.error = dos::kPathNotFound;
                return out;
            }
        }
        dir = p;
    }
    // With no components the loop does not run and this is the root itself.
    out.host = dir;
    out.exists = true;
    return out;
}
