#include "editor/edit_file.h"
