#include "services/program_end.h"

#include <cstdlib>

#include "platform/platform.h"
#include "services/library_state.h"

void EndProgram(int status, std::string_view message) {
    Host().endProgram(status, message);
    std::abort();   // a virtual call is not known not to return
}
