// File and system services. Results as values, errors in LastError.
#pragma once

#include <cstdint>
#include <string>

#include "services/types.h"

int16_t FileExists(const std::string& name);              // -1 true, 0 false
int16_t CopyFile(const std::string& source, const std::string& destination);  // 0 / -1
int16_t WriteLineArray(const std::string& name, const LineArray& lines, int32_t& count);
std::string ErrorText(int16_t code);
int16_t DeleteFile(const std::string& name);               // 0 / -1
// Names root files that a copy could not replace, for the restart's message.
void NoteFailedRootCopy(const std::string& name);
[[noreturn]] void RestartMachine();
