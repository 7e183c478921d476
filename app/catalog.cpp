// Placeholder until this part is built.
#include "app/catalog.h"

void ConfigRecord::setTitle(const std::string& text) {
    // Blanking the whole field first wipes the old title, so a shorter new one leaves no tail of
    // it, and setTitle("") gives 40 blanks.
    title.fill(' ');
    for (size_t i = 0; i < text.size() && i < title.size(); ++i) title[i] = text[i];
}
bool LoadCatalog(ConfigCatalog&) { return false; }
bool AppendConfigRecord(const ConfigCatalog&) { return false; }
bool RewriteConfigRecord(const ConfigCatalog&, int16_t) { return false; }
std::string BatchFileName(int n) { return "B_AUTO" + std::to_string(n) + ".bat"; }
std::string DriverFileName(int n) { return "B_conf" + std::to_string(n) + ".sys"; }
