// The console on Windows. Three ways to show the screen model:
//
//   - A console that takes terminal sequences (Windows 10 and later, conhost and Windows
//     Terminal, once ENABLE_VIRTUAL_TERMINAL_PROCESSING is on): the model's own bytes, as on a
//     POSIX terminal, handed over in UTF-16 with WriteConsoleW, so no code page is involved.
//   - Any other console (older Windows, wine): the console's own cells. The model's sequences
//     are played onto the screen buffer (console_cells.h): glyphs with their PC attributes by
//     WriteConsoleOutputW, the cursor by SetConsoleCursorPosition, scrolling by
//     ScrollConsoleScreenBuffer. The console holds PC attributes natively (foreground bits 0-3,
//     background 4-6); it has no blink, so bit 7 is left off rather than shown as a bright
//     background.
//   - A file or a pipe: the plain UTF-8 text of the rows, as on POSIX.
//
// The window is the visible part of the screen buffer at the start (GetConsoleScreenBufferInfo
// srWindow), with the cursor and the attribute found there; it is not cleared. Windows has no
// signal for a new window size: the console looks at the window at most every 50 ms before
// output. The tone is Beep, the real pitch and length.
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "console/console.h"
#include "console/console_device.h"
#include "console/key_input.h"
#include "console/terminal_modes.h"
#include "process/clock.h"
#include "process/program_end.h"
#include "process/write_all.h"
#include "terminal/console_cells.h"
#include "terminal/screen_model.h"
#include "terminal/utf8_decoder.h"

namespace {

constexpr int kOutputStream = 1;
constexpr int kInputStream = 0;
constexpr long long kWindowLookMs = 50;
constexpr WORD kAttributeBits = 0x7F;  // foreground and background; no blink

enum class Shown { plain, sequences, cells };

ScreenModel& screen = consoleState.screen;
HANDLE outputHandle = nullptr;
constexpr int kErrorStream = 2;
// Where plain text goes, and the run-time stop's report: standard error in a run whose
// standard output carries data.
int plainStream = kOutputStream;
int reportStream = kOutputStream;
Shown shown = Shown::plain;
long long lastWindowLookMs = 0;

// ---- Terminal sequences in UTF-16 ----

// The model's UTF-8 decoded into UTF-16 as it comes; a character cut by the end of a batch is
// completed by the next one.
struct Utf16Output {
  Utf8Decoder utf8;
  wchar_t units[2048];
  DWORD count;
  int error;
};
Utf16Output utf16;

void writeUnits() {
  const wchar_t* units = utf16.units;
  DWORD count = utf16.count;
  utf16.count = 0;
  while (count > 0 && utf16.error == 0) {
    DWORD written = 0;
    if (!WriteConsoleW(outputHandle, units, count, &written, nullptr)) {
      utf16.error = static_cast<int>(GetLastError());
    } else if (written == 0) {
      utf16.error = ERROR_WRITE_FAULT;
    }
    units += written;
    count -= written;
  }
}

void putUnit(char32_t codePoint) {
  if (utf16.count + 2 > sizeof utf16.units / sizeof utf16.units[0]) writeUnits();
  if (codePoint >= 0x10000) {
    codePoint -= 0x10000;
    utf16.units[utf16.count++] = static_cast<wchar_t>(0xD800 + (codePoint >> 10));
    utf16.units[utf16.count++] = static_cast<wchar_t>(0xDC00 + (codePoint & 0x3FF));
  } else {
    utf16.units[utf16.count++] = static_cast<wchar_t>(codePoint);
  }
}

int writeSequences(const char* bytes, std::size_t length) {
  utf16.error = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const auto byte = static_cast<std::uint8_t>(bytes[i]);
    char32_t character = 0;
    Utf8Step step = decodeUtf8Byte(utf16.utf8, byte, character);
    if (step == Utf8Step::brokenOff) step = decodeUtf8Byte(utf16.utf8, byte, character);
    if (step == Utf8Step::character) putUnit(character);
  }
  writeUnits();
  return utf16.error;
}

// ---- The console's own cells ----

// The model's sequences are played onto the screen buffer by console_cells.h; these are the
// console calls it makes.
ConsoleCells cells;
int cellsError = 0;
CHAR_INFO cellRun[kMaxColumns];

void noteError() {
  if (cellsError == 0) cellsError = static_cast<int>(GetLastError());
}

void writeCellRun(void*, int column, int row, const ConsoleCell* run, int count) {
  for (int i = 0; i < count; ++i) {
    cellRun[i].Char.UnicodeChar = static_cast<WCHAR>(run[i].glyph);
    cellRun[i].Attributes = run[i].attribute;
  }
  const COORD size = {static_cast<SHORT>(count), 1};
  SMALL_RECT target = {static_cast<SHORT>(column), static_cast<SHORT>(row),
                       static_cast<SHORT>(column + count - 1), static_cast<SHORT>(row)};
  if (!WriteConsoleOutputW(outputHandle, cellRun, size, COORD{0, 0}, &target)) noteError();
}

void blankCells(void*, int column, int row, int count, std::uint16_t attribute) {
  const COORD at = {static_cast<SHORT>(column), static_cast<SHORT>(row)};
  DWORD done = 0;
  if (!FillConsoleOutputCharacterW(outputHandle, L' ', static_cast<DWORD>(count), at, &done) ||
      !FillConsoleOutputAttribute(outputHandle, attribute, static_cast<DWORD>(count), at, &done)) {
    noteError();
  }
}

void showCellsFrom(void*, int top) {
  const SMALL_RECT window = {static_cast<SHORT>(cells.left), static_cast<SHORT>(top),
                             static_cast<SHORT>(cells.left + cells.columns - 1),
                             static_cast<SHORT>(top + cells.rows - 1)};
  if (!SetConsoleWindowInfo(outputHandle, TRUE, &window)) noteError();
}

void scrollCellBuffer(void*, std::uint16_t attribute) {
  CONSOLE_SCREEN_BUFFER_INFO information = {};
  GetConsoleScreenBufferInfo(outputHandle, &information);
  // All rows but the first, one row up: the first is gone, the last is left for the blank.
  const SMALL_RECT below = {0, 1, static_cast<SHORT>(information.dwSize.X - 1),
                            static_cast<SHORT>(information.dwSize.Y - 1)};
  CHAR_INFO fill = {};
  fill.Char.UnicodeChar = L' ';
  fill.Attributes = attribute;
  if (!ScrollConsoleScreenBufferW(outputHandle, &below, nullptr, COORD{0, 0}, &fill)) {
    noteError();
  }
}

void ringCellsBell(void*) {
  // The console's own bell (processed output leaves the cursor where it is).
  DWORD written = 0;
  WriteConsoleW(outputHandle, L"\a", 1, &written, nullptr);
}

void showCellsCursor(void*, bool visible) {
  CONSOLE_CURSOR_INFO cursor = {};
  if (!GetConsoleCursorInfo(outputHandle, &cursor)) return;
  cursor.bVisible = visible ? TRUE : FALSE;
  SetConsoleCursorInfo(outputHandle, &cursor);
}

int writeCells(const char* bytes, std::size_t length) {
  cellsError = 0;
  playConsoleCells(cells, bytes, length);
  const COORD cursor = {static_cast<SHORT>(cells.left + cells.column - 1),
                        static_cast<SHORT>(cells.top + cells.row - 1)};
  SetConsoleCursorPosition(outputHandle, cursor);
  return cellsError;
}

// The window of the screen buffer, with the cursor at (row, column) of it.
void takeWindow(const CONSOLE_SCREEN_BUFFER_INFO& information, int row, int column) {
  moveConsoleCellsWindow(cells, information.srWindow.Left, information.srWindow.Top,
                         information.srWindow.Bottom - information.srWindow.Top + 1,
                         information.srWindow.Right - information.srWindow.Left + 1,
                         information.dwSize.Y, row, column);
}

// ---- Plain text: written as it is (write_all.h) ----

bool noColor() {
  const char* value = std::getenv("NO_COLOR");
  return value != nullptr && *value != '\0';
}

}  // namespace

// The screen goes to standard output itself on Windows: there is no log beside it.
int writeConsoleLog(const char*, std::size_t) { return 0; }

int writeConsoleDevice(const char* bytes, std::size_t length) {
  switch (shown) {
    case Shown::sequences:
      return writeSequences(bytes, length);
    case Shown::cells:
      return writeCells(bytes, length);
    default:
      return writeAll(plainStream, bytes, length);
  }
}

void chooseConsoleDeviceStream(ConsoleStream stream) {
  // Text alone is plain bytes on either stream.
  if (shown != Shown::plain) return;
  plainStream = stream == ConsoleStream::errors ? kErrorStream : kOutputStream;
  if (stream == ConsoleStream::errors) reportStream = kErrorStream;
}

void writeStandardOutput(const char* text, std::size_t length) {
  writeAll(reportStream, text, length);
}

bool consoleWindowIsOnlyOurs() {
  // A console started from a command prompt (or PowerShell, or a terminal) lists the shell as
  // well; one made for the program alone (the Explorer's) lists only the program, and closes
  // with it. Its keys and output must be the console's: a pipe or a file has nobody to wait for.
  DWORD processes[2] = {};
  if (GetConsoleProcessList(processes, 2) != 1) return false;
  DWORD mode = 0;
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  return input != nullptr && input != INVALID_HANDLE_VALUE && GetConsoleMode(input, &mode) &&
         output != nullptr && output != INVALID_HANDLE_VALUE && GetConsoleMode(output, &mode);
}

void awaitKeyToClose(std::string_view prompt) {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  writeStandardOutput(prompt.data(), prompt.size());
  // Keys typed before the prompt (during a conversion) close nothing; Ctrl-C is a key here
  // like any other (no processed input), so it closes the window too. A key is one pressed
  // down that is no Shift, Ctrl or Alt alone.
  DWORD mode = 0;
  const bool hadMode = GetConsoleMode(input, &mode);
  SetConsoleMode(input, 0);
  FlushConsoleInputBuffer(input);
  for (;;) {
    INPUT_RECORD record = {};
    DWORD read = 0;
    if (!ReadConsoleInputW(input, &record, 1, &read) || read == 0) break;
    if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
    const WORD key = record.Event.KeyEvent.wVirtualKeyCode;
    if (key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU) continue;
    break;
  }
  if (hadMode) SetConsoleMode(input, mode);
  writeStandardOutput("\r\n", 2);
}

void takeConsoleDeviceChanges() {
  if (shown == Shown::plain) return;
  const long long now = monotonicMilliseconds();
  if (now - lastWindowLookMs < kWindowLookMs) return;
  lastWindowLookMs = now;
  CONSOLE_SCREEN_BUFFER_INFO information = {};
  if (!GetConsoleScreenBufferInfo(outputHandle, &information)) return;
  const int rows = information.srWindow.Bottom - information.srWindow.Top + 1;
  const int columns = information.srWindow.Right - information.srWindow.Left + 1;
  if (rows == screen.window.rows && columns == screen.window.columns) return;
  // What is on its way goes out; then the console's cursor, where the new window has it, is
  // where the row the program writes on is shown again (see retakeTerminal).
  flushConsoleOutput();
  if (!GetConsoleScreenBufferInfo(outputHandle, &information)) return;
  const int row = information.dwCursorPosition.Y - information.srWindow.Top + 1;
  const int column = information.dwCursorPosition.X - information.srWindow.Left + 1;
  // The cells are played from where the console's cursor stands, as a terminal's are.
  if (shown == Shown::cells) takeWindow(information, row, column);
  retakeTerminal(screen, TerminalChange::resized, rows, columns, row, column);
}

void soundConsoleTone(int frequency, int milliseconds) {
  if (milliseconds <= 0) return;
  // Beep plays the pitch on the speaker (or the sound device) and returns after the length;
  // where there is nothing to play it on, the time still passes.
  if (!Beep(static_cast<DWORD>(frequency), static_cast<DWORD>(milliseconds))) {
    waitMilliseconds(milliseconds);
  }
}

void startConsole(ConsoleUse use) {
  if (consoleState.started) return;
  consoleState.started = true;

  outputHandle = GetStdHandle(STD_OUTPUT_HANDLE);
  const HANDLE inputHandle = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  const bool outputValid = outputHandle != nullptr && outputHandle != INVALID_HANDLE_VALUE;
  const bool outputIsConsole = outputValid && GetConsoleMode(outputHandle, &mode);
  const bool inputIsConsole = inputHandle != nullptr && inputHandle != INVALID_HANDLE_VALUE &&
                              GetConsoleMode(inputHandle, &mode);
  // Nothing written to a missing standard output can be seen: the first write fails.
  if (!outputValid) failConsoleOutput(ERROR_INVALID_HANDLE);

  CONSOLE_SCREEN_BUFFER_INFO information = {};
  const bool window = outputIsConsole && GetConsoleScreenBufferInfo(outputHandle, &information);
  if (window) {
    shown = enterSequenceOutput(kOutputStream) ? Shown::sequences : Shown::cells;
  }
  const bool colors = !noColor();
  startScreen(screen,
              {.output = shown == Shown::plain ? ScreenOutput::plain : ScreenOutput::terminal,
               .colors = colors,
               .linuxConsole = false,
               .rows = window ? information.srWindow.Bottom - information.srWindow.Top + 1 : 0,
               .columns = window ? information.srWindow.Right - information.srWindow.Left + 1 : 0,
               // The model ends its lines with CR LF itself; the glyphs go out as UTF-8.
               .lineFeedReturns = false,
               .characterSet = CharacterSet::utf8},
              {bufferConsoleBytes, &consoleState.output});
  if (window) {
    setScreenCursor(screen, information.dwCursorPosition.Y - information.srWindow.Top + 1,
                    information.dwCursorPosition.X - information.srWindow.Left + 1);
  }
  if (shown == Shown::cells) {
    startConsoleCells(cells,
                      {nullptr, writeCellRun, blankCells, showCellsFrom, scrollCellBuffer,
                       ringCellsBell, showCellsCursor},
                      information.srWindow.Left, information.srWindow.Top,
                      information.srWindow.Bottom - information.srWindow.Top + 1,
                      information.srWindow.Right - information.srWindow.Left + 1,
                      information.dwSize.Y, information.wAttributes & kAttributeBits,
                      screen.window.row, screen.window.column);
  }
  lastWindowLookMs = monotonicMilliseconds();

  installSignalHandlers(kOutputStream, shown == Shown::sequences && colors);
  // Text alone reads no key: the console's input mode is left as it is.
  if (inputIsConsole && use == ConsoleUse::dialogue) enterRawMode(kInputStream);
  startKeyInput(inputIsConsole && use == ConsoleUse::dialogue, 0);
  std::atexit(stopConsole);
  setConsoleEnd({flushConsole, stopConsole, writeStandardOutput, holdOwnWindow});
  markConsoleFlushed();
}
