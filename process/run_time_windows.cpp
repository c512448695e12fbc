// The start of the Windows program. The arguments come from the system's own UTF-16 command
// line, not the C run time's code-page copy of it, so that a name such as Müller.qlm arrives
// whole; they are kept in UTF-8, as the POSIX build has them.
#include <windows.h>

#include <shellapi.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "process/arguments.h"
#include "process/run_time.h"
#include "process/utf16_windows.h"

namespace {

// The arguments in UTF-8 for the whole run, program name first, as argv holds them.
std::vector<std::string> utf8Arguments;
std::vector<char*> utf8Pointers;

void keepWideArguments() {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return;
  for (int i = 0; i < count; ++i) utf8Arguments.push_back(utf8FromWide(wide[i]));
  LocalFree(wide);
  for (std::string& argument : utf8Arguments) utf8Pointers.push_back(argument.data());
  utf8Pointers.push_back(nullptr);
  keepArguments(count, utf8Pointers.data());
}

}  // namespace

void startRunTime(int argc, char** argv) {
  keepArguments(argc, argv);
  keepWideArguments();
  // A device fault (a drive not ready, a write-protected disk) fails the call at once instead
  // of asking the operator in a message box.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

void endRunTime(int status) { std::exit(status); }
