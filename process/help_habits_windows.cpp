// Windows tools answer "/?".
#include "process/help_habits.h"

std::string_view platformHelpWord() { return "/?"; }
