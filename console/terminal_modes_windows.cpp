// The console's modes and its control events. The modes are taken once, before anything
// changes them, and put back on every way out: the end of the run, a run-time stop, the break,
// the console window closed, a logoff or shutdown, a crash. The code pages are never changed:
// text goes to the console as UTF-16 and comes from it as UTF-16 key events, so there is
// nothing of them to put back.
//
// Raw key input is no line input, no echo and no processed input: Ctrl-C then reaches the
// program as a key event, in order with the keys around it, rather than through the control
// handler, whose thread may run after a key typed later has been read. Ctrl-Break always comes
// through the handler. The handler runs on a thread of its own and only sets the break mark
// (an atomic flag) or, for the events that end the process, puts the modes back.
#include <windows.h>

#include <string_view>

#include "console/terminal_modes.h"
#include "process/clock.h"
#include "process/program_end.h"
#include "process/write_all.h"

namespace {

// What the files left unfinished, undone, and the line that tells what became of the target:
// on the control handler's thread, or in the crash filter.
void takeEndingStep() {
  const std::string_view told = undoUnfinishedFiles();
  if (told.empty()) return;
  writeAll(1, told.data(), told.size());  // standard output
  writeAll(1, "\r\n", 2);
}

constexpr char kColorReset[] = "\x1b[0m";
// Ctrl-C among the keys not read yet is looked for at most this often.
constexpr long long kBreakLookMs = 20;
constexpr WORD kVkC = 'C';
constexpr int kMostEventsLooked = 128;

struct SavedMode {
  HANDLE handle;
  DWORD mode;
  volatile LONG changed;
};
SavedMode savedInput;
SavedMode savedOutput;

volatile LONG breakMark = 0;
volatile LONG colorResetWanted = 0;
volatile LONG cursorMidRow = 0;
volatile LONG cursorHidden = 0;
long long lastBreakLookMs = 0;

HANDLE standardHandle(int fd) {
  const DWORD which = fd == 0 ? STD_INPUT_HANDLE : fd == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
  const HANDLE handle = GetStdHandle(which);
  return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

// Changes the mode of the console `handle`, saving the mode it had first.
bool changeMode(SavedMode& saved, HANDLE handle, DWORD (*change)(DWORD)) {
  DWORD mode = 0;
  if (handle == nullptr || !GetConsoleMode(handle, &mode)) return false;
  if (!saved.changed) {
    saved.handle = handle;
    saved.mode = mode;
  }
  if (!SetConsoleMode(handle, change(saved.mode))) return false;
  InterlockedExchange(&saved.changed, 1);
  return true;
}

void putBack(SavedMode& saved) {
  if (InterlockedExchange(&saved.changed, 0) != 0) SetConsoleMode(saved.handle, saved.mode);
}

// Wine's console takes ENABLE_VIRTUAL_TERMINAL_PROCESSING, but on a Unix terminal it counts the
// bytes of every sequence as characters of the line and redraws them cut up; its own drawing
// of cells and attributes is right. Wine is known by the export its ntdll has and Windows's
// has not.
bool runningOnWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// What every way out through the handler does before the process ends: the colours and the
// cursor as the user had them, and the cursor at the start of a line of its own.
void putConsoleBack() {
  const HANDLE output = standardHandle(1);
  DWORD written = 0;
  if (colorResetWanted && savedOutput.changed) {
    WriteConsoleA(savedOutput.handle, kColorReset, sizeof kColorReset - 1, &written, nullptr);
  }
  CONSOLE_CURSOR_INFO cursor = {};
  if (cursorHidden && output != nullptr && GetConsoleCursorInfo(output, &cursor)) {
    cursor.bVisible = TRUE;
    SetConsoleCursorInfo(output, &cursor);
  }
  if (cursorMidRow && output != nullptr) WriteConsoleA(output, "\r\n", 2, &written, nullptr);
  restoreTerminal();
}

BOOL WINAPI onControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      InterlockedExchange(&breakMark, 1);
      return TRUE;
    default:
      // The window closed, a logoff, a shutdown: the process ends when the handler returns,
      // and the main thread may be anywhere, so nothing else of the program runs.
      putConsoleBack();
      takeEndingStep();
      TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
      return TRUE;
  }
}

LONG WINAPI onCrash(EXCEPTION_POINTERS*) {
  putConsoleBack();
  takeEndingStep();
  return EXCEPTION_CONTINUE_SEARCH;  // the system ends the process as it would have
}

bool isCtrlC(const INPUT_RECORD& record) {
  if (record.EventType != KEY_EVENT) return false;
  const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
  const DWORD ctrl = LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED;
  const DWORD alt = LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED;
  return key.bKeyDown && (key.uChar.UnicodeChar == 3 ||
                          (key.wVirtualKeyCode == kVkC && (key.dwControlKeyState & ctrl) != 0 &&
                           (key.dwControlKeyState & alt) == 0));
}

// A Ctrl-C waiting among the keys, looked at without taking anything.
bool breakTypedAhead() {
  if (!savedInput.changed) return false;
  const long long now = monotonicMilliseconds();
  if (now - lastBreakLookMs < kBreakLookMs) return false;
  lastBreakLookMs = now;
  INPUT_RECORD records[kMostEventsLooked];
  DWORD count = 0;
  if (!PeekConsoleInputW(savedInput.handle, records, kMostEventsLooked, &count)) return false;
  for (DWORD i = 0; i < count; ++i) {
    if (isCtrlC(records[i])) return true;
  }
  return false;
}

}  // namespace

bool enterRawMode(int fd) {
  return changeMode(savedInput, standardHandle(fd), [](DWORD mode) -> DWORD {
    // Quick edit and insert mode are left as they are: without ENABLE_EXTENDED_FLAGS the call
    // does not change them.
    return mode &
           ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT |
                               ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT |
                               ENABLE_VIRTUAL_TERMINAL_INPUT | ENABLE_EXTENDED_FLAGS);
  });
}

bool enterSequenceOutput(int fd) {
  if (runningOnWine()) return false;
  return changeMode(savedOutput, standardHandle(fd), [](DWORD mode) -> DWORD {
    return mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING;
  });
}

void restoreTerminal() {
  putBack(savedInput);
  putBack(savedOutput);
}

void noteTerminalCursor(bool midRow, bool hidden) {
  InterlockedExchange(&cursorMidRow, midRow ? 1 : 0);
  InterlockedExchange(&cursorHidden, hidden ? 1 : 0);
}

void installSignalHandlers(int, bool colorReset) {
  InterlockedExchange(&colorResetWanted, colorReset ? 1 : 0);
  SetConsoleCtrlHandler(onControl, TRUE);
  SetUnhandledExceptionFilter(onCrash);
}

bool takeBreakMark() {
  if (InterlockedExchange(&breakMark, 0) != 0) return true;
  return breakTypedAhead();
}

bool takeResizeMark() { return false; }

bool takeContinueMark() { return false; }

bool readWindowSize(int fd, int& rows, int& columns) {
  CONSOLE_SCREEN_BUFFER_INFO information = {};
  const HANDLE handle = standardHandle(fd);
  if (handle == nullptr || !GetConsoleScreenBufferInfo(handle, &information)) return false;
  rows = information.srWindow.Bottom - information.srWindow.Top + 1;
  columns = information.srWindow.Right - information.srWindow.Left + 1;
  return rows > 0 && columns > 0;
}

void noteAnswerOwed(bool, long long) {}  // the console is asked nothing
