// A POSIX system's tools are documented in their manual page.
#include "platform/help_habits.h"

std::string_view platformHelpWord() { return {}; }

std::string_view documentationPointer() { return "The manual: man qlmtovel"; }
