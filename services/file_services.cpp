// Placeholder until this part is built.
#include "services/file_services.h"

int16_t FileExists(const std::string&) { return 0; }
int16_t CopyFile(const std::string&, const std::string&) { return -1; }
int16_t WriteLineArray(const std::string&, const LineArray&, int32_t&) { return -1; }
std::string ErrorText(int16_t) { return "Unrecognized error number"; }
int16_t DeleteFile(const std::string&) { return -1; }
void NoteFailedRootCopy(const std::string&) {}
void RestartMachine() { for (;;) {} }
