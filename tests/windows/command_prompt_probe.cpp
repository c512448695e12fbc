// Stands for the command prompt that a Windows sysop starts the program from: runs the command
// line that follows its own name in the same console, waits for it and ends with its exit code.
// The console then has two processes, as under cmd.exe, and is nobody's window of its own. A
// Ctrl-C reaches both; this one outlives it (cmd.exe waits too) and passes the program's code on.
#include <windows.h>

#include <cwchar>

namespace {

BOOL WINAPI outliveBreak(DWORD) { return TRUE; }

// The command line after the first word (this program's name, quoted or not), as given.
const wchar_t* restOfCommandLine() {
  const wchar_t* line = GetCommandLineW();
  if (*line == L'"') {
    ++line;
    while (*line != L'\0' && *line != L'"') ++line;
    if (*line == L'"') ++line;
  } else {
    while (*line != L'\0' && *line != L' ' && *line != L'\t') ++line;
  }
  while (*line == L' ' || *line == L'\t') ++line;
  return line;
}

}  // namespace

int main() {
  SetConsoleCtrlHandler(outliveBreak, TRUE);
  wchar_t command[32768];
  std::wcsncpy(command, restOfCommandLine(), 32767);
  command[32767] = L'\0';
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, command, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return 125;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 125;
  GetExitCodeProcess(process.hProcess, &code);
  return static_cast<int>(code);
}
