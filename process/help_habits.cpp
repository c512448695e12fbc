// What help says depends on where the program runs, never on a call to the system. Windows tools
// answer "/?" beside --help and -h; a POSIX tool answers those alone (the web page's program is a
// POSIX one).
#include "process/help_habits.h"

std::string_view platformHelpWord() {
#ifdef _WIN32
  return "/?";
#else
  return {};
#endif
}
