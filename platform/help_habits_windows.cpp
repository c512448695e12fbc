// Windows tools answer "/?".
#include "platform/help_habits.h"

std::string_view platformHelpWord() { return "/?"; }
