// The configuration catalogue: 42-byte records of a title and a number.
#pragma once

#include <array>
#include <cstdint>
#include <string>

constexpr int kMaxConfigs = 50;
constexpr int kTitleLength = 40;
constexpr int kRecordSize = 42;

struct ConfigRecord {
    std::array<char, kTitleLength> title{};   // blank-padded, no terminator
    int16_t number = 0;

    std::string titleText() const { return std::string(title.data(), title.size()); }
    void setTitle(const std::string& text);    // first 40 characters, blank-padded
};

struct ConfigCatalog {
    std::array<ConfigRecord, kMaxConfigs + 1> slots{};   // slot 0 scratch
    int16_t count = 0;
};

// Each returns true on success; on failure it has beeped once and the
// command ends with nothing changed.
bool LoadCatalog(ConfigCatalog& catalog);
// The catalogue as it is on the drive, without the first run's creation:
// count 0 when there is none. Writes nothing.
bool ReadCatalog(ConfigCatalog& catalog);
// The catalogue a first run makes: configuration 1 only.
void FirstRunCatalog(ConfigCatalog& catalog);
// The catalogue file's bytes for records 1 to catalog.count.
std::string CatalogBytes(const ConfigCatalog& catalog);
bool AppendConfigRecord(const ConfigCatalog& catalog);
bool RewriteConfigRecord(const ConfigCatalog& catalog, int16_t n);
