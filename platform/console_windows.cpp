// The console on Windows. Three ways to show the screen model:
//
//   - A console that takes terminal sequences (Windows 10 and later, conhost and Windows
//     Terminal, once ENABLE_VIRTUAL_TERMINAL_PROCESSING is on): the model's own bytes, as on a
//     POSIX terminal, handed over in UTF-16 with WriteConsoleW, so no code page is involved.
//   - Any other console (older Windows, wine): the console's own cells. The model's sequences
//     are played onto the screen buffer: glyphs with their PC attributes by WriteConsoleOutputW,
//     the cursor by SetConsoleCursorPosition, scrolling by ScrollConsoleScreenBuffer. The
//     console holds PC attributes natively (foreground bits 0-3, background 4-6); it has no
//     blink, so bit 7 is left off rather than shown as a bright background.
//   - A file or a pipe: the plain UTF-8 text of the rows, as on POSIX.
//
// The window is the visible part of the screen buffer at the start (GetConsoleScreenBufferInfo
// srWindow), with the cursor and the attribute found there; it is not cleared. Windows has no
// signal for a new window size: the console looks at the window at most every 50 ms before
// output. The tone is Beep, the real pitch and length.
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "platform/console.h"
#include "platform/console_device.h"
#include "platform/key_input.h"
#include "platform/paths_windows.h"
#include "platform/program_end.h"
#include "platform/terminal/screen_model.h"
#include "platform/terminal_modes.h"

namespace {

constexpr int kOutputStream = 1;
constexpr int kInputStream = 0;
constexpr ULONGLONG kWindowLookMs = 50;
constexpr WORD kAttributeBits = 0x7F;  // foreground and background; no blink
constexpr std::uint8_t kEsc = 0x1B;

enum class Shown { plain, sequences, cells };

ScreenModel& screen = consoleState.screen;
HANDLE outputHandle = nullptr;
Shown shown = Shown::plain;
ULONGLONG lastWindowLookMs = 0;

// ---- Terminal sequences in UTF-16 ----

// The model's UTF-8 decoded into UTF-16 as it comes; a character cut by the end of a batch is
// completed by the next one.
struct Utf16Output {
  char32_t codePoint;
  int remaining;  // continuation bytes still to come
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
    if (utf16.remaining > 0 && (byte & 0xC0) == 0x80) {
      utf16.codePoint = (utf16.codePoint << 6) | (byte & 0x3F);
      if (--utf16.remaining == 0) putUnit(utf16.codePoint);
      continue;
    }
    utf16.remaining = 0;
    if (byte < 0x80) {
      putUnit(byte);
    } else if (byte >= 0xF0) {
      utf16.codePoint = byte & 0x07;
      utf16.remaining = 3;
    } else if (byte >= 0xE0) {
      utf16.codePoint = byte & 0x0F;
      utf16.remaining = 2;
    } else if (byte >= 0xC0) {
      utf16.codePoint = byte & 0x1F;
      utf16.remaining = 1;
    }
  }
  writeUnits();
  return utf16.error;
}

// ---- The console's own cells ----

// The sequences of the screen model played onto the screen buffer. Sequences taken (as the
// model sends them, and the few more any caller of such a console would expect):
//
//   SGR  ESC [ ... m    0 start attribute; 30-37 90-97 foreground; 40-47 100-107 background;
//                       39 49 the start's own; 1 22 bright foreground on and off; 5 25 blink,
//                       which the console lacks
//   CUU CUD CUF CUB     ESC [ n A / B / C / D, within the window, no scrolling
//   CHA  ESC [ n G      column n;   CUP ESC [ r ; c H   row r, column c
//   EL   ESC [ n K      0 to the end of the row, 1 from its start, 2 the whole row
//   IND  ESC D          one row down, scrolling at the bottom, as LF
//   CR BS BEL           as themselves; other sequences are dropped whole
//
// Like a terminal, the cursor stays on the last column after a glyph there until the next
// glyph wraps (the model sends CR LF itself first).
struct Cells {
  SHORT left;  // the window's top left cell in the screen buffer
  SHORT top;
  int rows;
  int columns;
  int bufferRows;
  int row;  // the cursor in the window, 1-based
  int column;
  bool wrapPending;
  WORD startAttribute;
  WORD attribute;
  // Sequence being parsed.
  int state;  // 0 ground, 1 after ESC, 2 in CSI
  int parameters[8];
  int parameterCount;
  bool parameterGiven;
  // Glyph being decoded.
  char32_t codePoint;
  int utf8Remaining;
  // Glyphs of the row waiting to be written together.
  CHAR_INFO run[kMaxColumns];
  int runColumn;
  int runRow;
  int runLength;
  int error;
};
Cells cells;

int ansiToPc(int ansi) { return ((ansi & 1) << 2) | (ansi & 2) | ((ansi & 4) >> 2); }

void noteError() {
  if (cells.error == 0) cells.error = static_cast<int>(GetLastError());
}

void writeRun() {
  if (cells.runLength == 0) return;
  const COORD size = {static_cast<SHORT>(cells.runLength), 1};
  SMALL_RECT target = {static_cast<SHORT>(cells.left + cells.runColumn - 1),
                       static_cast<SHORT>(cells.top + cells.runRow - 1),
                       static_cast<SHORT>(cells.left + cells.runColumn - 1 + cells.runLength - 1),
                       static_cast<SHORT>(cells.top + cells.runRow - 1)};
  if (!WriteConsoleOutputW(outputHandle, cells.run, size, COORD{0, 0}, &target)) noteError();
  cells.runLength = 0;
}

// Blanks in the current attribute over `count` cells of window row `row` from `column`.
void blank(int row, int column, int count) {
  if (count <= 0) return;
  const COORD at = {static_cast<SHORT>(cells.left + column - 1),
                    static_cast<SHORT>(cells.top + row - 1)};
  DWORD done = 0;
  if (!FillConsoleOutputCharacterW(outputHandle, L' ', static_cast<DWORD>(count), at, &done) ||
      !FillConsoleOutputAttribute(outputHandle, cells.attribute, static_cast<DWORD>(count), at,
                                  &done)) {
    noteError();
  }
}

void lineFeedCells() {
  writeRun();
  cells.wrapPending = false;
  if (cells.row < cells.rows) {
    ++cells.row;
    return;
  }
  // Below the bottom row. Where the screen buffer goes on below the window, the window moves
  // down a row, so the lines above stay in the buffer's history; at the buffer's end its whole
  // content moves up a row instead, as the console itself scrolls.
  if (cells.top + cells.rows < cells.bufferRows) {
    ++cells.top;
    const SMALL_RECT window = {cells.left, cells.top,
                               static_cast<SHORT>(cells.left + cells.columns - 1),
                               static_cast<SHORT>(cells.top + cells.rows - 1)};
    if (!SetConsoleWindowInfo(outputHandle, TRUE, &window)) noteError();
  } else {
    CONSOLE_SCREEN_BUFFER_INFO information = {};
    GetConsoleScreenBufferInfo(outputHandle, &information);
    // All rows but the first, one row up: the first is gone, the last is left for the blank.
    const SMALL_RECT below = {0, 1, static_cast<SHORT>(information.dwSize.X - 1),
                              static_cast<SHORT>(information.dwSize.Y - 1)};
    CHAR_INFO fill = {};
    fill.Char.UnicodeChar = L' ';
    fill.Attributes = cells.attribute;
    if (!ScrollConsoleScreenBufferW(outputHandle, &below, nullptr, COORD{0, 0}, &fill)) {
      noteError();
    }
  }
  // The new line is blank in the current attribute.
  blank(cells.rows, 1, cells.columns);
}

void putGlyphCell(char32_t codePoint) {
  if (cells.wrapPending) {
    writeRun();
    cells.column = 1;
    lineFeedCells();
  }
  if (cells.runLength > 0 &&
      (cells.runRow != cells.row || cells.runColumn + cells.runLength != cells.column)) {
    writeRun();
  }
  if (cells.runLength == 0) {
    cells.runRow = cells.row;
    cells.runColumn = cells.column;
  }
  CHAR_INFO& cell = cells.run[cells.runLength++];
  cell.Char.UnicodeChar = static_cast<WCHAR>(codePoint);
  cell.Attributes = cells.attribute;
  if (cells.column < cells.columns) {
    ++cells.column;
  } else {
    cells.wrapPending = true;
  }
}

int parameter(int index, int otherwise) {
  if (index >= cells.parameterCount || cells.parameters[index] <= 0) return otherwise;
  return cells.parameters[index];
}

int clampTo(int value, int low, int high) {
  return value < low ? low : value > high ? high : value;
}

void selectGraphics() {
  if (cells.parameterCount == 0) cells.parameterCount = 1;  // ESC [ m is ESC [ 0 m
  for (int i = 0; i < cells.parameterCount; ++i) {
    const int p = cells.parameters[i];
    WORD& a = cells.attribute;
    if (p == 0) {
      a = cells.startAttribute;
    } else if (p == 1) {
      a |= FOREGROUND_INTENSITY;
    } else if (p == 22) {
      a &= static_cast<WORD>(~FOREGROUND_INTENSITY);
    } else if (p >= 30 && p <= 37) {
      a = static_cast<WORD>((a & 0xF0) | ansiToPc(p - 30));
    } else if (p >= 90 && p <= 97) {
      a = static_cast<WORD>((a & 0xF0) | 8 | ansiToPc(p - 90));
    } else if (p == 39) {
      a = static_cast<WORD>((a & 0xF0) | (cells.startAttribute & 0x0F));
    } else if (p >= 40 && p <= 47) {
      a = static_cast<WORD>((a & 0x0F) | (ansiToPc(p - 40) << 4));
    } else if (p >= 100 && p <= 107) {
      a = static_cast<WORD>((a & 0x0F) | ((8 | ansiToPc(p - 100)) << 4));
    } else if (p == 49) {
      a = static_cast<WORD>((a & 0x0F) | (cells.startAttribute & 0xF0));
    }
    // 5 and 25 (blink): the console has none.
  }
}

void eraseInRow() {
  writeRun();
  const int mode = cells.parameterCount > 0 ? cells.parameters[0] : 0;
  if (mode == 0) blank(cells.row, cells.column, cells.columns - cells.column + 1);
  if (mode == 1) blank(cells.row, 1, cells.column);
  if (mode == 2) blank(cells.row, 1, cells.columns);
}

// Glyphs that follow each other on a row stay one run even when the model sets the column again
// in between (it does after every glyph outside ASCII): only a cursor that really moves away
// writes the run out (putGlyphCell).
void finishSequence(std::uint8_t final) {
  cells.state = 0;
  if (final != 'm' && final != 'K') cells.wrapPending = false;
  switch (final) {
    case 'm':
      selectGraphics();
      break;
    case 'A':
      cells.row = clampTo(cells.row - parameter(0, 1), 1, cells.rows);
      break;
    case 'B':
      cells.row = clampTo(cells.row + parameter(0, 1), 1, cells.rows);
      break;
    case 'C':
      cells.column = clampTo(cells.column + parameter(0, 1), 1, cells.columns);
      break;
    case 'D':
      cells.column = clampTo(cells.column - parameter(0, 1), 1, cells.columns);
      break;
    case 'G':
      cells.column = clampTo(parameter(0, 1), 1, cells.columns);
      break;
    case 'H':
      cells.row = clampTo(parameter(0, 1), 1, cells.rows);
      cells.column = clampTo(parameter(1, 1), 1, cells.columns);
      break;
    case 'K':
      eraseInRow();
      break;
    default:
      break;  // a sequence this console does not take
  }
}

void controlByte(std::uint8_t byte) {
  switch (byte) {
    case '\r':
      cells.column = 1;
      cells.wrapPending = false;
      break;
    case '\n':
      lineFeedCells();
      break;
    case '\b':
      cells.wrapPending = false;
      if (cells.column > 1) --cells.column;
      break;
    case '\a': {
      writeRun();
      // The console's own bell (processed output leaves the cursor where it is).
      DWORD written = 0;
      WriteConsoleW(outputHandle, L"\a", 1, &written, nullptr);
      break;
    }
    default:
      break;
  }
}

void playByte(std::uint8_t byte) {
  Cells& c = cells;
  if (c.state == 1) {
    if (byte == '[') {
      c.state = 2;
      c.parameterCount = 0;
      c.parameterGiven = false;
      for (int& p : c.parameters) p = 0;
      return;
    }
    c.state = 0;
    if (byte == 'D') lineFeedCells();
    return;  // ESC and one byte: IND, or one this console does not take
  }
  if (c.state == 2) {
    if (byte >= '0' && byte <= '9') {
      if (c.parameterCount == 0) c.parameterCount = 1;
      int& p = c.parameters[c.parameterCount - 1];
      if (p < 10000) p = p * 10 + (byte - '0');
    } else if (byte == ';') {
      if (c.parameterCount == 0) c.parameterCount = 1;
      if (c.parameterCount < 8) c.parameters[c.parameterCount++] = 0;
    } else if (byte >= 0x40 && byte <= 0x7E) {
      finishSequence(byte);
    } else if (byte < 0x20 || byte >= 0x80) {
      c.state = 0;  // broken off
    }
    return;
  }
  if (c.utf8Remaining > 0) {
    if ((byte & 0xC0) == 0x80) {
      c.codePoint = (c.codePoint << 6) | (byte & 0x3F);
      if (--c.utf8Remaining == 0) putGlyphCell(c.codePoint);
      return;
    }
    c.utf8Remaining = 0;  // broken off: the byte counts afresh
  }
  if (byte == kEsc) {
    c.state = 1;
  } else if (byte < 0x20) {
    controlByte(byte);
  } else if (byte < 0x80) {
    putGlyphCell(byte);
  } else if (byte >= 0xE0) {
    c.codePoint = byte & 0x0F;
    c.utf8Remaining = 2;
  } else if (byte >= 0xC0) {
    c.codePoint = byte & 0x1F;
    c.utf8Remaining = 1;
  }
}

int writeCells(const char* bytes, std::size_t length) {
  cells.error = 0;
  for (std::size_t i = 0; i < length; ++i) playByte(static_cast<std::uint8_t>(bytes[i]));
  writeRun();
  const COORD cursor = {static_cast<SHORT>(cells.left + cells.column - 1),
                        static_cast<SHORT>(cells.top + cells.row - 1)};
  SetConsoleCursorPosition(outputHandle, cursor);
  return cells.error;
}

void takeWindow(const CONSOLE_SCREEN_BUFFER_INFO& information) {
  cells.left = information.srWindow.Left;
  cells.top = information.srWindow.Top;
  cells.rows = information.srWindow.Bottom - information.srWindow.Top + 1;
  cells.columns = information.srWindow.Right - information.srWindow.Left + 1;
  if (cells.columns > kMaxColumns) cells.columns = kMaxColumns;
  cells.bufferRows = information.dwSize.Y;
}

// ---- Plain text ----

int writeFileBytes(const char* bytes, std::size_t length) {
  while (length > 0) {
    DWORD written = 0;
    const DWORD chunk = length > 65536 ? 65536 : static_cast<DWORD>(length);
    if (!WriteFile(outputHandle, bytes, chunk, &written, nullptr)) {
      return static_cast<int>(GetLastError());
    }
    if (written == 0) return ERROR_WRITE_FAULT;
    bytes += written;
    length -= written;
  }
  return 0;
}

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
      return writeFileBytes(bytes, length);
  }
}

void writeStandardOutput(const char* text, std::size_t length) {
  const HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(handle, text, static_cast<DWORD>(length), &written, nullptr);
}

void takeConsoleDeviceChanges() {
  if (shown == Shown::plain) return;
  const ULONGLONG now = GetTickCount64();
  if (now - lastWindowLookMs < kWindowLookMs) return;
  lastWindowLookMs = now;
  CONSOLE_SCREEN_BUFFER_INFO information = {};
  if (!GetConsoleScreenBufferInfo(outputHandle, &information)) return;
  const int rows = information.srWindow.Bottom - information.srWindow.Top + 1;
  const int columns = information.srWindow.Right - information.srWindow.Left + 1;
  if (rows == screen.rows && columns == screen.columns) return;
  flushConsoleOutput();
  setScreenSize(screen, rows, columns);
  if (shown == Shown::cells) {
    takeWindow(information);
    cells.row = screen.row;
    cells.column = screen.column;
  }
}

void soundConsoleTone(int frequency, int milliseconds) {
  if (milliseconds <= 0) return;
  // Beep plays the pitch on the speaker (or the sound device) and returns after the length;
  // where there is nothing to play it on, the time still passes.
  if (!Beep(static_cast<DWORD>(frequency), static_cast<DWORD>(milliseconds))) {
    Sleep(static_cast<DWORD>(milliseconds));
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
    takeWindow(information);
    cells.row = screen.row;
    cells.column = screen.column;
    cells.startAttribute = information.wAttributes & kAttributeBits;
    cells.attribute = cells.startAttribute;
  }
  lastWindowLookMs = GetTickCount64();

  installSignalHandlers(kOutputStream, shown == Shown::sequences && colors);
  // Text alone reads no key: the console's input mode is left as it is.
  if (inputIsConsole && use == ConsoleUse::dialogue) enterRawMode(kInputStream);
  startKeyInput(inputIsConsole && use == ConsoleUse::dialogue, 0);
  std::atexit(stopConsole);
  setConsoleEnd({flushConsole, stopConsole, writeStandardOutput});
  markConsoleFlushed();
}

bool namesConsoleFile(std::string_view path) {
  FileIdentity named = {};
  if (!identityOfPath(wideFromUtf8(path), named)) return false;
  for (const DWORD stream : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    FileIdentity open = {};
    const HANDLE handle = GetStdHandle(stream);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE && identityOfHandle(handle, open) &&
        open == named) {
      return true;
    }
  }
  return false;
}
