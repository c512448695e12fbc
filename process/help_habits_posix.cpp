// A POSIX tool answers --help and -h alone.
#include "process/help_habits.h"

std::string_view platformHelpWord() { return {}; }
