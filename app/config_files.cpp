/*
 * Builds configuration n's file names from its plain decimal number; the two spellings of each
 * differ only in case.
 */
#include "app/config_files.h"

std::string BatchFileName(int n) { return "B_AUTO" + std::to_string(n) + ".bat"; }
std::string DriverFileName(int n) { return "B_conf" + std::to_string(n) + ".sys"; }
std::string SavedBatchName(int n) { return "B_auto" + std::to_string(n) + ".bat"; }
std::string SavedDriverName(int n) { return "B_CONF" + std::to_string(n) + ".sys"; }
