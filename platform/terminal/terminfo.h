// Terminfo strings as the terminal platform sends them. Padding marks ($<5>)
// are left out: they are delays for tputs to make, not bytes to send, and
// the platform sends no delays.
#pragma once

#include <string>

// A string with its padding marks taken out; empty for a null pointer.
std::string Unpadded(const char* s);
// The terminal's capability `name` without padding, or empty when it has none.
std::string Capability(const char* name);
