#include "store/config_files.h"

std::string BatchFileName(int n) { return "B_AUTO" + std::to_string(n) + ".bat"; }
std::string DriverFileName(int n) { return "B_conf" + std::to_string(n) + ".sys"; }

std::vector<std::string> InstallFilePatterns() {
    return {kCatalogFile, "B_AUTO*.BAT", "B_CONF*.SYS", kRootBatchShown, kRootDriverShown};
}
