// The configuration catalogue "B_CONFIG.DAT" and the configuration files.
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
bool AppendConfigRecord(const ConfigCatalog& catalog);
bool RewriteConfigRecord(const ConfigCatalog& catalog, int16_t n);

// File names of configuration n as each step spells them.
std::string BatchFileName(int n);      // "B_AUTO" + n + ".bat"
std::string DriverFileName(int n);     // "B_conf" + n + ".sys"
