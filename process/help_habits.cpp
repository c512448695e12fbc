// Where the manual is depends on what the build makes, not on the platform: the packages and
// the install put the manual page where man finds it; the zips (the Windows program's, the web
// page's) hold it as qlmtovel.html beside the program (QLM_MANUAL_BESIDE, see CMakeLists.txt).
#include "process/help_habits.h"

std::string_view documentationPointer() {
#if QLM_MANUAL_BESIDE
  return "The manual: qlmtovel.html, beside the program";
#else
  return "The manual: man qlmtovel";
#endif
}
