// Keys on Windows. From the console: its key events (ReadConsoleInputW), each turned into PC
// key bytes by keyBytesOfEvent; Esc is a key of its own there, so no Esc delay is needed. From
// a file or a pipe: its bytes read as a keyboard's by the piped keys, as on POSIX, in UTF-8 (the
// set the console's own characters are taken in), so that a script's é is the console's é.
//
// The console's control handler runs on a thread of its own and cannot cut a wait short, so
// waits are cut into slices: after each one the caller looks at the break mark.
#include <windows.h>

#include "console/key_input.h"
#include "process/clock.h"
#include "terminal/key_codes.h"
#include "terminal/key_event.h"
#include "terminal/piped_keys.h"

namespace {

constexpr DWORD kWaitSliceMs = 20;

struct KeyInput {
  HANDLE handle;
  bool console;
  bool pipe;
  bool ended;             // end of input, or an input that cannot be read
  PipedKeys piped;        // from a file or a pipe
  std::uint8_t raw[256];  // read from a file or a pipe, not yet taken
  int rawStart;
  int rawEnd;
  KeyBytes keys;  // of the last key event or piped byte, not yet taken
  int keyStart;
  int repeats;  // times the keys of the last event are still to come (a key held down)
};

KeyInput input;

KeyEvent keyEventOf(const KEY_EVENT_RECORD& key) {
  return {.keyDown = key.bKeyDown != 0,
          .virtualKey = key.wVirtualKeyCode,
          .scanCode = key.wVirtualScanCode,
          .character = static_cast<char16_t>(key.uChar.UnicodeChar),
          .modifiers = key.dwControlKeyState};
}

// Waits for a console event; false when the slice ended without one.
bool consoleEventWaiting() {
  const DWORD result = WaitForSingleObject(input.handle, kWaitSliceMs);
  if (result == WAIT_OBJECT_0) return true;
  if (result == WAIT_FAILED) input.ended = true;
  return false;
}

// Takes one console event into `input.keys`; false after a Ctrl-C key, which is the break.
bool readConsoleEvent() {
  INPUT_RECORD record = {};
  DWORD count = 0;
  if (!ReadConsoleInputW(input.handle, &record, 1, &count)) {
    input.ended = true;
    return true;
  }
  if (count == 0 || record.EventType != KEY_EVENT) return true;
  const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
  const KeyBytes bytes = keyBytesOfEvent(keyEventOf(key));
  if (bytes.count == 1 && bytes.bytes[0] == kCtrlC) return false;
  input.keys = bytes;
  input.keyStart = 0;
  input.repeats = bytes.count > 0 && key.wRepeatCount > 1 ? key.wRepeatCount - 1 : 0;
  return true;
}

// Reads bytes from a file or a pipe; false when the slice ended with none (a pipe not written).
bool readBytes() {
  if (input.pipe) {
    DWORD available = 0;
    if (PeekNamedPipe(input.handle, nullptr, 0, nullptr, &available, nullptr)) {
      if (available == 0) {
        waitMilliseconds(static_cast<int>(kWaitSliceMs));
        return false;
      }
    } else if (GetLastError() == ERROR_BROKEN_PIPE) {
      input.ended = true;  // the writer is gone and everything it wrote has been read
      return true;
    }
    // A pipe that cannot be peeked at is read as it comes.
  }
  DWORD got = 0;
  if (!ReadFile(input.handle, input.raw, sizeof input.raw, &got, nullptr) || got == 0) {
    input.ended = true;  // ERROR_BROKEN_PIPE, the end of a file, or no input at all
    return true;
  }
  input.rawStart = 0;
  input.rawEnd = static_cast<int>(got);
  return true;
}

}  // namespace

void startKeyInput(bool terminal, int /*escDelayMs*/, CharacterSet typed) {
  input = {};
  input.piped.characterSet = typed;
  input.handle = GetStdHandle(STD_INPUT_HANDLE);
  input.console = terminal;
  if (input.handle == nullptr || input.handle == INVALID_HANDLE_VALUE) {
    input.ended = true;
    return;
  }
  input.pipe = !terminal && GetFileType(input.handle) == FILE_TYPE_PIPE;
}

void discardLateAnswers() {}

bool keyWaiting() {
  if (input.keyStart < input.keys.count || input.repeats > 0 || input.rawStart < input.rawEnd ||
      input.ended) {
    return true;
  }
  if (input.console) {
    // Only an event that gives a key counts: the release of the key just read, a change of
    // focus or of the window's size is no key waiting.
    INPUT_RECORD records[16];
    DWORD count = 0;
    if (!PeekConsoleInputW(input.handle, records, 16, &count)) return false;
    for (DWORD i = 0; i < count; ++i) {
      if (records[i].EventType == KEY_EVENT &&
          keyBytesOfEvent(keyEventOf(records[i].Event.KeyEvent)).count > 0) {
        return true;
      }
    }
    return false;
  }
  if (input.pipe) {
    DWORD available = 0;
    return PeekNamedPipe(input.handle, nullptr, 0, nullptr, &available, nullptr) && available > 0;
  }
  return true;  // a file: its next byte is there
}

// The console's control handler and the break mark's look at the waiting key events do it.
bool breakKeyWaiting() { return false; }

KeyWait waitForKey(std::uint8_t& key) {
  for (;;) {
    if (input.keyStart < input.keys.count) {
      key = input.keys.bytes[input.keyStart++];
      return KeyWait::key;
    }
    if (input.repeats > 0) {
      --input.repeats;
      input.keyStart = 0;
      continue;
    }
    if (input.rawStart < input.rawEnd) {
      KeyBytes out = {};
      decodePipedByte(input.piped, input.raw[input.rawStart++], out);
      input.keys = out;
      input.keyStart = 0;
      input.repeats = 0;
      continue;
    }
    if (input.ended) {
      endPipedKeys(input.piped);
      key = kEsc;
      return KeyWait::key;
    }
    if (input.console) {
      if (!consoleEventWaiting()) return KeyWait::interrupted;
      if (!readConsoleEvent()) return KeyWait::breakKey;
    } else if (!readBytes()) {
      return KeyWait::interrupted;
    }
  }
}

void discardTypeAhead() {
  if (input.console) FlushConsoleInputBuffer(input.handle);
  input.rawStart = input.rawEnd = 0;
  input.keys = {};
  input.keyStart = 0;
  input.repeats = 0;
  const CharacterSet typed = input.piped.characterSet;
  input.piped = {};
  input.piped.characterSet = typed;
}

bool keysFromKeyboard() {
  // A console input handle takes a console mode; a pipe or a file does not.
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}
