// A POSIX tool answers --help and -h alone.
#include "platform/help_habits.h"

std::string_view platformHelpWord() { return {}; }
