// Keys on Windows. From the console: its key events (ReadConsoleInputW), each turned into PC
// key bytes by keyBytesOfEvent; Esc is a key of its own there, so no Esc delay is needed. From
// a file or a pipe: its bytes go through the shared key reader (key_reader.h) as a POSIX
// script's do, read as a keyboard's in UTF-8 (the set the console's own characters are taken
// in), so that a script's é is the console's é.
//
// The console's control handler runs on a thread of its own and cannot cut a wait short, so
// waits are cut into slices: after each one the caller looks at the break mark.
#include <windows.h>

#include "console/key_input.h"
#include "process/clock.h"
#include "terminal/key_codes.h"
#include "terminal/key_event.h"
#include "terminal/key_reader.h"

namespace {

constexpr DWORD kWaitSliceMs = 20;

struct KeyInput {
  HANDLE handle;
  bool console;
  bool pipe;
  bool ended;     // the console's input cannot be read
  KeyBytes keys;  // of the last key event, not yet taken
  int keyStart;
  int repeats;  // times the keys of the last event are still to come (a key held down)
};

KeyInput input;
KeyReader reader;  // of a file's or a pipe's bytes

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

// Reads from a file or a pipe. A pipe not written yet is waited for a slice at a time, as an
// interrupted read: the caller looks at the break mark between them.
int readPipedInput(std::uint8_t* into, int room, long long deadlineMs) {
  if (input.pipe) {
    DWORD available = 0;
    if (PeekNamedPipe(input.handle, nullptr, 0, nullptr, &available, nullptr)) {
      if (available == 0) {
        if (deadlineMs != kNoDeadline && monotonicMilliseconds() >= deadlineMs) {
          return kReadTimedOut;
        }
        waitMilliseconds(static_cast<int>(kWaitSliceMs));
        return kReadInterrupted;
      }
    } else if (GetLastError() == ERROR_BROKEN_PIPE) {
      return kReadEnded;  // the writer is gone and everything it wrote has been read
    }
    // A pipe that cannot be peeked at is read as it comes.
  }
  DWORD got = 0;
  if (!ReadFile(input.handle, into, static_cast<DWORD>(room), &got, nullptr) || got == 0) {
    return kReadEnded;  // ERROR_BROKEN_PIPE, the end of a file, or no input at all
  }
  return static_cast<int>(got);
}

constexpr KeySource kPipedInput = {readPipedInput, monotonicMilliseconds, nullptr};

}  // namespace

void startKeyInput(bool terminal, int /*escDelayMs*/, CharacterSet typed) {
  input = {};
  startKeyReader(reader, /*terminal=*/false, 0, typed);
  input.handle = GetStdHandle(STD_INPUT_HANDLE);
  input.console = terminal;
  if (input.handle == nullptr || input.handle == INVALID_HANDLE_VALUE) {
    input.ended = true;
    reader.ended = true;
    return;
  }
  input.pipe = !terminal && GetFileType(input.handle) == FILE_TYPE_PIPE;
}

void discardLateAnswers() {}

bool keyWaiting() {
  if (!input.console && keysHeld(reader)) return true;
  if (input.keyStart < input.keys.count || input.repeats > 0 || input.ended) return true;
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
  if (!input.console) return nextKey(reader, kPipedInput, key);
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
    if (input.ended) {
      key = kEsc;
      return KeyWait::key;
    }
    if (!consoleEventWaiting()) return KeyWait::interrupted;
    if (!readConsoleEvent()) return KeyWait::breakKey;
  }
}

void discardTypeAhead() {
  if (input.console) FlushConsoleInputBuffer(input.handle);
  input.keys = {};
  input.keyStart = 0;
  input.repeats = 0;
  dropTypeAhead(reader);
}

bool keysFromKeyboard() {
  // A console input handle takes a console mode; a pipe or a file does not.
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}
