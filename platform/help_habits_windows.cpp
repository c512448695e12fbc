// Windows tools answer "/?"; the program comes as a zip with its README beside it, and there is
// no man.
#include "platform/help_habits.h"

std::string_view platformHelpWord() { return "/?"; }

std::string_view documentationPointer() { return "The manual: README.txt beside qlmtovel.exe"; }
