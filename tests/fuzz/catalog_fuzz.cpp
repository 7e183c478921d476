// Arbitrary catalogue files through the catalogue loader: between 1 and 50
// configurations, each the file's own 42 bytes (blanks past its end).
#include <cstdlib>
#include <cstring>
#include <string>

#include "store/catalog.h"
#include "services/library_state.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TempDir tmp;
    static TestPlatform host(tmp.path());
    AttachLibrary(host);
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    tmp.write("B_CONFIG.DAT", bytes);
    ConfigCatalog catalog;
    if (!LoadCatalog(catalog)) std::abort();
    if (catalog.count < 1 || catalog.count > kMaxConfigs) std::abort();
    if (size * 2 > kRecordSize) {   // not a first run: the records are the file's
        std::string padded = bytes.substr(0, static_cast<size_t>(catalog.count) * kRecordSize);
        padded.resize(static_cast<size_t>(catalog.count) * kRecordSize, ' ');
        for (int n = 1; n <= catalog.count; ++n) {
            const char* rec = padded.data() + (n - 1) * kRecordSize;
            if (std::memcmp(catalog.slots[n].title.data(), rec, kTitleLength) != 0) std::abort();
            const auto lo = static_cast<uint8_t>(rec[kTitleLength]), hi = static_cast<uint8_t>(rec[kTitleLength + 1]);
            if (catalog.slots[n].number != static_cast<int16_t>(lo | hi << 8)) std::abort();
        }
    }
    return 0;
}
