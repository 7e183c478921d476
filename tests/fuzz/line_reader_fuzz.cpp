// Arbitrary file contents through the line reader: every line within the
// array, none holding a line end or a NUL.
#include <cstdlib>
#include <string>

#include "services/library_state.h"
#include "services/line_reader.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TempDir tmp;
    static TestPlatform host(tmp.path());
    AttachLibrary(host);
    const int first = size > 0 ? data[0] % 8 : 0;
    tmp.write("F.TXT", std::string(reinterpret_cast<const char*>(data), size));
    LineArray lines(kLineArrayLast + 1, "\r");
    ReadLinesResult r = ReadLines("F.TXT", lines, first, kLineArrayLast);
    if (r.error != 0) std::abort();
    if (r.linesRead < 0 || first + r.linesRead > kLineArrayLast + 1) std::abort();
    if (r.moreNonEmpty && !r.moreText) std::abort();
    for (int i = first; i < first + r.linesRead; ++i)
        if (lines[i].find_first_of(std::string("\r\0\x1a", 3)) != std::string::npos) std::abort();
    for (int i = first + r.linesRead; i <= kLineArrayLast; ++i)
        if (lines[i] != "\r") std::abort();   // elements after the last line are left alone
    return 0;
}
