#include "widgets/display_setup.h"
