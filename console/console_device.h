// The two halves of the console. console.cpp is the PC console itself, the same on every
// platform: the screen model, the output held back in batches, the break, the end. The device
// half, console_posix.cpp (a terminal) or console_windows.cpp (a Windows console), starts it on
// the platform and carries its bytes there. Only these files include this header.
#pragma once

#include <cstddef>
#include <string_view>

#include "console/console.h"
#include "terminal/character_set.h"
#include "terminal/screen_model.h"

// Output goes out in batches: before every key read and tone, at the end, when the buffer is
// full, and when a thirtieth of a second has passed since the last time.
struct ConsoleOutput {
  char bytes[4096];
  std::size_t length;
  int error;    // the system's error number of the failed write, 0 while output works
  bool broken;  // a write failed: later output is dropped
  long long lastFlushMs;
};

struct ConsoleState {
  ScreenModel screen;
  ConsoleOutput output;
  // The plain text of the rows beside the screen (standard output while the screen is on the
  // controlling terminal); only with hasLog.
  ConsoleOutput log;
  bool hasLog;
  CharacterSet characterSet;  // of the bytes shown and typed, and of the text of paths
  bool started;
  bool stopped;
  bool handlingBreak;  // the break is being acted on: its own output must not start it again
  // Periodic flushes since the last key read: from the second on, output goes on without the
  // operator being asked anything (a conversion), and the terminal's cursor is hidden, so that
  // it covers no letter of what is written.
  int flushesWithoutKey;
  // Screen changes left before the clock is read again: 0 reads it at the next one.
  int changesBeforeClock;
  long long lastBreakLookMs;   // when waiting input was last looked through for Ctrl-C
  bool breakKeySeen;           // Ctrl-C came as a byte while no key was read
  long long toneQuietUntilMs;  // no tone before then: tones never queue
  bool windowHoldRefused;      // a batch run: a window of the program's own is not held
};

// Defined in console.cpp.
extern ConsoleState consoleState;

// From console.cpp, for the device.

// The screen model's sinks: the bytes join the batch, the log's when `context` is
// &consoleState.log, the screen's otherwise.
void bufferConsoleBytes(void* context, const char* bytes, std::size_t length);
// Writes the batch to the device now.
void flushConsoleOutput();
// Output has failed with the system's error `error`: what comes later is dropped, and the next
// console call stops the program with it.
void failConsoleOutput(int error);
// Starts the flush interval from now.
void markConsoleFlushed();
// Starts the console for plain text alone, in `characterSet` (--help, --version): no mode, no
// question to the terminal, no signal handler.
void startTextOnlyConsole(CharacterSet characterSet);

// From the device, for console.cpp.

// Writes bytes to the terminal or console, all of them; 0, or the system's error number.
int writeConsoleDevice(const char* bytes, std::size_t length);
// Writes bytes of the log, all of them; 0, or the system's error number.
int writeConsoleLog(const char* bytes, std::size_t length);
// Before any output: what the platform has noted since the last call (a new window size, the
// pen of a terminal that others used meanwhile) goes into the screen model.
void takeConsoleDeviceChanges();
// Sounds a tone of an audible frequency and returns when `milliseconds` have passed (at once
// for 0 or less). The batch has gone out before.
void soundConsoleTone(int frequency, int milliseconds);
// The text alone from now on to standard output or to standard error; the run-time stop's
// report (writeStandardOutput) to standard error once that has been chosen.
void chooseConsoleDeviceStream(ConsoleStream stream);
// Whether the console's window was made for the program alone (its only process), and its
// keys and output are the console's: see consoleWindowIsOwn. False on a terminal.
bool consoleWindowIsOnlyOurs();
// Once the console has stopped: writes `prompt` to the console and waits for one key.
void awaitKeyToClose(std::string_view prompt);
// Standard output directly, past the batch and the screen model: for the run-time stop
// report, once the console has stopped (handed to the end, see setConsoleEnd). Failures have
// nowhere left to go.
void writeStandardOutput(const char* text, std::size_t length);
