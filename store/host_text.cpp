/*
 * Moves text between host files and code page 437 lines, and replaces host files. On the way in,
 * ReadHostText fetches the bytes and HostTextLines turns a named charset into UTF-8, cuts the text
 * at 1Ah, refuses NUL, converts to code page 437 and splits into lines. Utf8Text and HostCopyBytes
 * go the other way. WriteHostFile replaces one file by a rename, and WriteHostFilePair builds on
 * it, holding the first file's old bytes in memory so that the first step can be undone.
 */
#include "store/host_text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "services/charset.h"
#include "services/cp437_text.h"
#include "services/line_reader.h"

namespace {

// UTF-8 bytes after a character's first lie in 80h to BFh. "é" is C3h A9h, and A9h & C0h is 80h,
// so only C3h counts as a column.
bool Continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// "line L, column C" of byte `at` (columns count characters of UTF-8 text,
// bytes of code page 437 text).
std::string Position(std::string_view s, size_t at, bool utf8) {
    size_t line = 1, column = 1;
    for (size_t i = 0; i < at; ++i) {
        const char c = s[i];
        if (c == '\n' || (c == '\r' && (i + 1 >= s.size() || s[i + 1] != '\n'))) {
            ++line;
            column = 1;
        } else if (c != '\r' && !(utf8 && Continuation(static_cast<unsigned char>(c)))) {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

}  // namespace

HostEncoding EncodingNamed(const std::string& name) {
    if (name.empty() || IsUtf8Name(name)) return HostEncoding::Utf8;
    if (IsCp437Name(name)) return HostEncoding::Cp437;
    return {HostEncoding::Named, name};
}

bool HostTextLines(std::string_view bytes, HostEncoding encoding, std::vector<std::string>& lines,
                   std::string& error) {
    // Another charset is read as the UTF-8 it converts to.
    std::string converted;
    if (encoding.kind == HostEncoding::Named) {
        size_t badAt = 0;
        // A fault here is placed in the file's own bytes, one column a byte. The later faults are
        // placed in the converted text, where columns count characters.
        if (!CharsetToUtf8(bytes, encoding.charset, converted, badAt)) {
            error = Position(bytes, badAt, false) + ": not " + encoding.charset;
            return false;
        }
        // `bytes` now views `converted`, which is declared outside this block so that it outlives
        // the view's last use.
        bytes = converted;
    }
    // The cut comes before the NUL and code page checks, so bytes after the 1Ah cannot fail them.
    // Without a 1Ah, find gives npos and the whole text stays.
    bytes = bytes.substr(0, bytes.find('\x1A'));   // the end of the text, as DOS reads it
    const bool utf8 = encoding.kind != HostEncoding::Cp437;
    if (const size_t nul = bytes.find('\0'); nul != std::string_view::npos) {
        error = Position(bytes, nul, utf8) + ": a NUL character";
        return false;
    }
    std::string text;
    if (utf8) {
        size_t badAt = 0;
        if (!Utf8ToCp437(bytes, text, badAt)) {
            // A length of 0 means the bytes form no UTF-8 character at all; otherwise the
            // character is sound but has no place in code page 437, and the message can quote it.
            if (Utf8Length(bytes, badAt) == 0) {
                error = Position(bytes, badAt, true) +
                        ": not UTF-8 (give --charset NAME for another encoding, such as --charset "
                        "WINDOWS-1252 for a file written on Windows, or --cp437 for code page 437 "
                        "as DOS wrote it)";
            } else {
                error = Position(bytes, badAt, true) + ": '" +
                        std::string(bytes.substr(badAt, Utf8Length(bytes, badAt))) +
                        "' is a character that code page 437 lacks";
            }
            return false;
        }
    } else {
        text = bytes;
    }
    lines = SplitLines(text, LineRule::Host);
    return true;
}

namespace {

// Why a host file cannot be read, as the C library names errno.
std::string Unreadable(const std::string& path) {
    // errno must still be the failed call's, so nothing that may set it can come between that call
    // and this one.
    std::string why = std::strerror(errno);
    if (!why.empty()) why[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(why[0])));
    return path + ": cannot be read (" + why + ")";
}

// The first `limit` + 1 bytes of the host file `path`. A regular file is
// read as it is; a pipe, FIFO or character device (a process substitution,
// /dev/null) only while bytes keep coming: after `silence` seconds without
// one, or with no writer ever, it is refused. Folders and block devices are
// refused.
bool ReadHostBytes(const std::string& path, std::string& bytes, double silence, std::string& error) {
    // Without O_NONBLOCK the open of a FIFO waits for a writer, maybe for ever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        error = Unreadable(path);
        return false;
    }
    // Closes the descriptor on each return below. The messages are built before the destructor
    // runs, so close cannot change the errno they report.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = Unreadable(path);
        return false;
    }
    if (S_ISDIR(st.st_mode) || S_ISBLK(st.st_mode)) {
        error = path + ": " + (S_ISDIR(st.st_mode) ? "a folder" : "a block device") + ", not a file";
        return false;
    }
    const bool timed = !S_ISREG(st.st_mode);
    // O_NONBLOCK was wanted for the open alone; a regular file is read without poll, so it goes
    // back to blocking reads.
    if (!timed) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    bytes.clear();
    char buf[65536];
    // A FIFO whose writer has not come yet reads as ended: only what poll
    // reports (bytes, or a writer gone) is believed.
    while (bytes.size() <= kHostFileLimit) {
        if (timed) {
            pollfd p{fd, POLLIN, 0};
            // The wait starts anew on each round, so `silence` limits the gap between bytes and
            // not the whole read: 5 s gives 5000 ms each time.
            const int r = ::poll(&p, 1, static_cast<int>(silence * 1000));
            if (r < 0 && errno == EINTR) continue;
            if (r == 0) {
                char seconds[32];
                std::snprintf(seconds, sizeof seconds, "%g", silence);
                error = path + ": not a regular file, and nothing came from it for " + seconds + " s";
                return false;
            }
        }
        // Reads at most one byte over the limit, which the caller takes as too large. With 1048570
        // bytes held, the next read asks for 7.
        const ssize_t n = ::read(fd, buf, std::min(sizeof buf, kHostFileLimit + 1 - bytes.size()));
        // A read that was interrupted or found nothing yet is no fault; the loop goes back,
        // through poll for the timed kinds.
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0) {
            error = Unreadable(path);
            return false;
        }
        if (n == 0) break;
        bytes.append(buf, static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

bool ReadHostText(const std::string& path, HostEncoding encoding, std::vector<std::string>& lines,
                  std::string& error, double silence) {
    std::string bytes;
    if (!ReadHostBytes(path, bytes, silence, error)) return false;
    if (bytes.size() > kHostFileLimit) {
        error = path + ": larger than " + std::to_string(kHostFileLimit) + " bytes";
        return false;
    }
    if (!HostTextLines(bytes, encoding, lines, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

std::string Utf8Text(const std::vector<std::string>& lines, const char* lineEnd) {
    std::string out;
    for (const std::string& l : lines) out += Cp437ToUtf8(l) + lineEnd;
    return out;
}

std::string TextAsUtf8(std::string_view bytes) { return Utf8Text(SplitLines(bytes, LineRule::Host), "\n"); }

bool HostCopyBytes(std::string_view driveBytes, HostEncoding encoding, std::string& out, std::string& error) {
    const std::vector<std::string> lines = SplitLines(driveBytes, LineRule::Host);
    if (encoding.kind == HostEncoding::Cp437) {
        out.clear();
        for (const std::string& l : lines) out += l + "\n";
        return true;
    }
    out = Utf8Text(lines, "\n");
    if (encoding.kind == HostEncoding::Utf8) return true;
    // Moved aside because `out` now receives the charset's bytes, while a fault's position and
    // quoted character still come from the UTF-8 text.
    const std::string utf8 = std::move(out);
    size_t badAt = 0;
    if (Utf8ToCharset(utf8, encoding.charset, out, badAt)) return true;
    error = Position(utf8, badAt, true) + ": '" + utf8.substr(badAt, std::max<size_t>(Utf8Length(utf8, badAt), 1)) +
            "' has no place in " + encoding.charset;
    return false;
}

bool WriteHostFile(const std::string& path, const std::string& bytes, std::string& error) {
    // mkstemp overwrites the six X's in `temp` with the name it chose. The file lies in the
    // target's folder because rename cannot cross file systems.
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    auto fail = [&](int err) {
        error = path + ": cannot be written (" + std::strerror(err) + ")";
        return false;
    };
    if (fd < 0) return fail(errno);
    size_t done = 0;
    int err = 0;
    while (done < bytes.size() && !err) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // An interrupted write is tried again, and a short one goes on from `done`.
        if (n < 0 && errno != EINTR) err = errno;
        if (n > 0) done += static_cast<size_t>(n);
    }
    // mkstemp makes the file readable by its owner alone; 0644 lets others read it as well.
    if (!err && ::fchmod(fd, 0644) != 0) err = errno;
    // Flushed before the rename, or a crash could leave the final name on a file whose bytes never
    // reached the disk.
    if (!err && ::fsync(fd) != 0) err = errno;
    // Closed even after a fault, but the first error is the one reported.
    if (::close(fd) != 0 && !err) err = errno;
    if (!err && ::rename(temp.c_str(), path.c_str()) != 0) err = errno;
    if (err) {
        ::unlink(temp.c_str());
        return fail(err);
    }
    return true;
}

namespace {

// Where a write to `path` lands: its links followed, also a dangling one.
std::filesystem::path WriteTarget(const std::string& path, std::error_code& ec) {
    namespace fs = std::filesystem;
    fs::path p = fs::absolute(path, ec);
    std::error_code missing;   // a path not there yet is no link
    // The limit of 40 hops ends a circle of links.
    for (int hops = 0; !ec && hops < 40 && fs::is_symlink(fs::symlink_status(p, missing)); ++hops) {
        const fs::path to = fs::read_symlink(p, ec);
        // A relative link counts from the folder that holds it: /a/link pointing to b/c gives
        // /a/b/c.
        p = to.is_absolute() ? to : p.parent_path() / to;
    }
    return ec ? p : fs::weakly_canonical(p, ec);
}

}  // namespace

bool SameHostFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    // Device and inode settle it when both files exist, hard links included. If either is missing,
    // the paths where writes would land are compared.
    if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    std::error_code ea, eb;
    const std::filesystem::path ca = WriteTarget(a, ea), cb = WriteTarget(b, eb);
    return !ea && !eb && ca == cb;
}

bool WriteHostFilePair(const std::string& first, const std::string& firstBytes, const std::string& second,
                       const std::string& secondBytes, std::string& error) {
    // The first file's old bytes, to put back.
    std::string old;
    bool existed = false;
    if (const int fd = ::open(first.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); fd >= 0) {
        struct stat st;
        existed = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        char buf[65536];
        // The old bytes are read before the first write, so a failed read leaves both files
        // untouched.
        for (ssize_t n; existed && (n = ::read(fd, buf, sizeof buf)) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                ::close(fd);
                error = first + ": cannot be read to keep it (" + std::strerror(errno) + "); nothing written";
                return false;
            }
            old.append(buf, static_cast<size_t>(n));
        }
        ::close(fd);
    }
    if (!WriteHostFile(first, firstBytes, error)) return false;
    if (WriteHostFile(second, secondBytes, error)) return true;
    std::string back;
    // The undo reports into `back`, so `error` keeps the reason the second file failed and the
    // outcome of the undo is added after it.
    if (existed ? WriteHostFile(first, old, back) : ::unlink(first.c_str()) == 0) {
        error += "; " + first + (existed ? " was put back as it was" : " was removed again");
    } else {
        if (!existed) back = std::strerror(errno);
        error += "; " + first + " could not be put back (" + back + ") and holds the new bytes";
    }
    return false;
}
