// Text files of the host as a user has them, read into a configuration's
// code page 437 lines: UTF-8 (or code page 437 bytes as DOS wrote them),
// lines by the host's rule (LineRule::Host: LF, CR LF or CR ends a line, a
// 1Ah byte ends the text). Faults are named by line and column. And code
// page 437 lines out again as UTF-8, to standard output or a host file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// How a host text file is encoded: UTF-8, code page 437 as DOS wrote it, or
// another charset that iconv knows, by name.
struct HostEncoding {
    enum Kind { Utf8, Cp437, Named };
    HostEncoding(Kind k = Utf8, std::string name = {}) : kind(k), charset(std::move(name)) {}
    Kind kind;
    std::string charset;   // Named: iconv's name for it
};
// The encoding --charset NAME gives (none: UTF-8); code page 437 and UTF-8
// by any of their usual names are the two built in.
HostEncoding EncodingNamed(const std::string& name);

// The most bytes read from a host text file.
constexpr size_t kHostFileLimit = 1 << 20;

// The lines of `bytes` in code page 437. False with the reason in `error`
// ("line L, column C: ...") for text that is not UTF-8 (with a hint to give
// --charset or --cp437) or not of the named charset, a character code page
// 437 lacks, or a NUL.
bool HostTextLines(std::string_view bytes, HostEncoding encoding, std::vector<std::string>& lines,
                   std::string& error);

// How long a host file that is no regular file (a pipe, a FIFO, a device)
// may go without sending a byte before it is given up.
constexpr double kHostReadSilence = 5;

// The same for the host file `path` (at most kHostFileLimit bytes); the
// reason starts with the path. A folder or block device is refused, and so
// is a FIFO with no writer, after `silence` seconds.
bool ReadHostText(const std::string& path, HostEncoding encoding, std::vector<std::string>& lines,
                  std::string& error, double silence = kHostReadSilence);

// Lines of code page 437 as UTF-8 text, each followed by `lineEnd`.
std::string Utf8Text(const std::vector<std::string>& lines, const char* lineEnd);

// A drive file's code page 437 bytes as UTF-8 lines ended by LF, as show
// gives them: split by the host's rule, NUL bytes dropped.
std::string TextAsUtf8(std::string_view bytes);

// A drive file's bytes as a host text file in `encoding`: show's lines,
// ended by LF, in code page 437 as they are or in the named charset. False
// with the reason in `error` ("line L, column C: ...") for a character the
// charset lacks.
bool HostCopyBytes(std::string_view driveBytes, HostEncoding encoding, std::string& out, std::string& error);

// The host file `path` replaced safely: a temporary file beside it,
// flushed, renamed over it. False with the reason in `error` ("PATH: cannot
// be written (...)"); the old file then stays as it was.
bool WriteHostFile(const std::string& path, const std::string& bytes, std::string& error);

// Whether two host paths name one file: through links and other spellings,
// and for a file not made yet, where it would be made.
bool SameHostFile(const std::string& a, const std::string& b);

// Two host files replaced as a pair, each as WriteHostFile does: when the
// second cannot be written, the first is put back as it was (or removed,
// when it was new), and `error` says so.
bool WriteHostFilePair(const std::string& first, const std::string& firstBytes, const std::string& second,
                       const std::string& secondBytes, std::string& error);
