/*
 * Fetches terminfo strings through ncurses and strips their delay marks.
 */
#include "platform/terminal/terminfo.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>

std::string Unpadded(const char* s) {
    std::string out = s ? s : "";
    for (size_t at; (at = out.find("$<")) != std::string::npos;) {
        const size_t end = out.find('>', at);
        // A mark that is never closed stays in the string; breaking here also keeps the loop from
        // finding it for ever.
        if (end == std::string::npos) break;
        out.erase(at, end - at + 1);
    }
    return out;
}

std::string Capability(const char* name) {
    const char* s = tigetstr(name);
    // tigetstr returns -1 as a pointer for a name that is no string capability; null, for an
    // absent one, becomes empty in Unpadded.
    if (s == reinterpret_cast<char*>(-1)) return {};
    return Unpadded(s);
}
