#include "store/catalog.h"

#include <algorithm>

#include "codes/dos_errors.h"
#include "services/console.h"
#include "services/file_services.h"
#include "store/config_files.h"

namespace {

constexpr const char* kDefaultTitle = "DEFAULT SYSTEM CONFIGURATION";

// Records in a file of `length` bytes: length / 42 to the nearest whole
// number, an exact half to the even neighbour.
int64_t RecordCount(int64_t length) {
    int64_t whole = length / kRecordSize, rest = length % kRecordSize;
    if (rest * 2 > kRecordSize || (rest * 2 == kRecordSize && whole % 2 == 1)) ++whole;
    return whole;
}

ConfigRecord FromBytes(const char* bytes) {
    ConfigRecord rec;
    std::copy(bytes, bytes + kTitleLength, rec.title.begin());
    auto lo = static_cast<uint8_t>(bytes[kTitleLength]), hi = static_cast<uint8_t>(bytes[kTitleLength + 1]);
    rec.number = static_cast<int16_t>(lo | hi << 8);
    return rec;
}

void ToBytes(const ConfigRecord& rec, char* bytes) {
    std::copy(rec.title.begin(), rec.title.end(), bytes);
    auto n = static_cast<uint16_t>(rec.number);
    bytes[kTitleLength] = static_cast<char>(n & 0xFF);
    bytes[kTitleLength + 1] = static_cast<char>(n >> 8);
}

// The first 50 records are all of the catalogue that is ever read.
constexpr size_t kCatalogBytes = static_cast<size_t>(kMaxConfigs) * kRecordSize;

// Writes `rec` as record n (1 to 50): the catalogue's first 50 records are
// rewritten through a temporary file, so that a failure leaves the old one
// as it was; bytes after them are dropped, so that no size of file is ever
// read whole. A gap before the record is filled with blanks.
int WriteRecord(const char* name, int n, const ConfigRecord& rec) {
    std::string bytes;
    int err = ReadWholeFile(name, bytes, kCatalogBytes);
    if (err && err != dos::kFileNotFound) return err;
    size_t at = static_cast<size_t>(n - 1) * kRecordSize;
    if (bytes.size() < at + kRecordSize) bytes.resize(at + kRecordSize, ' ');
    ToBytes(rec, bytes.data() + at);
    return ReplaceFile(name, bytes);
}

bool Fail() {
    ConsoleBeep();
    return false;
}

// The first run: configuration 1 from the root start-up files.
bool CreateDefaultConfig(ConfigCatalog& catalog) {
    ConfigCatalog created;
    FirstRunCatalog(created);
    if (WriteRecord(kCatalogFile, 1, created.slots[1])) return Fail();
    catalog.count = 1;
    catalog.slots[1] = created.slots[1];
    if (CopyFile(kRootBatchFile, BatchFileName(1)) == -1) ConsoleBeep();
    if (CopyFile(kRootDriverFile, DriverFileName(1)) == -1) ConsoleBeep();
    return true;
}

bool WriteSlot(const ConfigCatalog& catalog, int n) {
    if (n < 1 || n > kMaxConfigs) return Fail();
    return WriteRecord(kCatalogFile, n, catalog.slots[n]) ? Fail() : true;
}

}  // namespace

void ConfigRecord::setTitle(const std::string& text) {
    title.fill(' ');
    std::copy_n(text.begin(), std::min(text.size(), title.size()), title.begin());
}

bool ReadCatalog(ConfigCatalog& catalog) {
    // A file of more than 50 records gives its first 50 configurations.
    std::string bytes;
    int err = ReadWholeFile(kCatalogFile, bytes, kCatalogBytes);
    if (err && err != dos::kFileNotFound) return Fail();
    const int count = static_cast<int>(std::min<int64_t>(RecordCount(static_cast<int64_t>(bytes.size())), kMaxConfigs));
    if (count == 0) {
        catalog.count = 0;
        return true;
    }

    // The last record that the file holds only in part: the missing bytes are blanks.
    bytes.resize(static_cast<size_t>(count) * kRecordSize, ' ');
    for (int n = 1; n <= count; ++n) catalog.slots[n] = FromBytes(bytes.data() + (n - 1) * kRecordSize);
    catalog.count = static_cast<int16_t>(count);
    return true;
}

bool LoadCatalog(ConfigCatalog& catalog) {
    const int16_t before = catalog.count;
    if (!ReadCatalog(catalog)) return false;
    if (catalog.count > 0 || CreateDefaultConfig(catalog)) return true;
    catalog.count = before;
    return false;
}

void FirstRunCatalog(ConfigCatalog& catalog) {
    catalog.count = 1;
    catalog.slots[1].setTitle(kDefaultTitle);
    catalog.slots[1].number = 1;
}

std::string CatalogBytes(const ConfigCatalog& catalog) {
    std::string bytes(static_cast<size_t>(catalog.count) * kRecordSize, ' ');
    for (int n = 1; n <= catalog.count; ++n) ToBytes(catalog.slots[n], bytes.data() + (n - 1) * kRecordSize);
    return bytes;
}

bool AppendConfigRecord(const ConfigCatalog& catalog) { return WriteSlot(catalog, catalog.count); }

bool RewriteConfigRecord(const ConfigCatalog& catalog, int16_t n) { return WriteSlot(catalog, n); }
