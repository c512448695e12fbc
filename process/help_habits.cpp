// What help says depends on where the program runs and on what the build makes, never on a call
// to the system. Windows tools answer "/?" beside --help and -h; a POSIX tool answers those
// alone (the web page's program is a POSIX one). The packages and the install put the manual
// page where man finds it; the zips (the Windows program's, the web page's) hold it as
// qlmtovel.html beside the program (QLM_MANUAL_BESIDE, see CMakeLists.txt).
#include "process/help_habits.h"

std::string_view platformHelpWord() {
#ifdef _WIN32
  return "/?";
#else
  return {};
#endif
}

std::string_view documentationPointer() {
#if QLM_MANUAL_BESIDE
  return "The manual: qlmtovel.html, beside the program";
#else
  return "The manual: man qlmtovel";
#endif
}
