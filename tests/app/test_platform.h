// The platform of the in-process tests: the program's own app/ and shared platform code run in
// the test process, over files held in memory, keys from a script and a screen rendered by
// libvterm. The test sets the stage here, runs the program (program_run.h) and looks at what
// it left. Chosen at link time, as the POSIX and Windows halves are: the *_inprocess.cpp files
// beside this header implement the platform headers.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "terminal/character_set.h"
#include "tests/support/vterm_terminal.h"

// The end of the program, in process: endRunTime throws it instead of ending the process, and
// the harness catches it. Nothing of the program catches exceptions, so it always arrives.
struct ProgramEnded {
  int status;
};

// An entry of the in-memory file system, by its exact path.
struct MemoryFile {
  std::string bytes;
  bool regular = true;         // false: a folder (or any entry that is no regular file)
  bool readOnly = false;       // opening it for writing is denied
  bool unreadable = false;     // opening it at all is denied
  std::uint64_t modified = 0;  // the file system's clock at its last change
  std::uint64_t identity = 0;  // which file this is: a new file made at the path gets a new one
};

// The faults on demand: each is the system's error number that the operation fails with on a
// file whose path begins with `path` (the target's new file is such a file too), 0 for none.
struct FileFaults {
  std::string path;
  int openError = 0;    // opening it, for reading or for writing
  int createError = 0;  // making it new (EACCES: a folder that takes no new file)
  int lockError = 0;
  int readError = 0;
  // A write that would carry the file past this many bytes places those before it and then
  // fails with writeError (ENOSPC when 0), as a full disk or a file size limit does; the bytes
  // placed stay, as on a real file. Negative: no limit.
  std::int64_t writeLimit = -1;
  int writeError = 0;
  int truncateError = 0;
  int syncError = 0;    // the flush to the disk
  int closeError = 0;   // the close itself (the file is closed all the same)
  int renameError = 0;  // the file taking another name
  int removeError = 0;
  int folderSyncError = 0;  // the flush of the folder it stands in
  int timesError = 0;       // setting its time of the last change
  int linkError = 0;        // giving a file this name as well
};

struct MemoryFileSystem {
  std::map<std::string, MemoryFile> files;
  std::string programFolder;  // where the program's file stands, with its '/'; empty: unknown
  std::uint64_t clock = 0;
  std::uint64_t identities = 0;
  std::uint64_t stirs = 0;  // what newFileStir gave last
  FileFaults faults;
  // Standard input as a file or a pipe holding these bytes; none: it is the terminal.
  std::optional<std::string> standardInput;

  // Puts a regular file (or a folder) at `path`, as made before the run.
  void put(const std::string& path, std::string bytes, bool regular = true);
  bool exists(const std::string& path) const { return files.count(path) != 0; }
  // The bytes at `path`; empty when there is nothing.
  std::string bytes(const std::string& path) const;
};

// The console the program runs on.
struct ConsoleSetup {
  bool terminal = true;  // a terminal rendered by libvterm; false: plain text to a pipe
  int rows = 25;
  int columns = 80;
  int startRow = 1;  // where the cursor stands when the program starts
  bool colors = true;
  bool linuxConsole = false;  // TERM=linux
  CharacterSet characterSet = CharacterSet::utf8;
  // Paths that standard input, output or error are redirected to.
  std::vector<std::string> consoleFiles;
  // A write to the console fails with this error number once this many bytes went out;
  // negative: never.
  std::int64_t outputLimit = -1;
  int outputError = 0;
  // A console window made for the program alone (a Windows program started from the Explorer).
  bool ownWindow = false;
};

// Bytes that come on the keys' input at a moment of the driven clock.
struct TimedBytes {
  long long atMs;  // after the run's start (for answers: after the question)
  std::string bytes;
};

// Keys as the key input hands them to the console: PC key bytes, an extended key as 0 and its
// scan code. After the last, every read is Esc, as at the end of a script.
//
// Or, with `sent`, the bytes themselves, as a terminal sends them (a pipe's or a file's on a
// plain console), each piece at its moment: they go through the key reader as the POSIX key input
// takes standard input, with the Esc delay and the terminal's answers timed on the driven clock,
// whose waits move it to the next piece or to their deadline. Once the last piece is read a wait
// without a deadline is the end of input.
struct KeyScript {
  std::string keys;
  // The break (Ctrl-C) comes after this many keys were read; negative: never.
  int breakAfter = -1;
  bool piped = false;  // the keys come from a pipe or a file, not from a keyboard

  bool sent = false;
  std::vector<TimedBytes> typed;
  // The terminal's answers to the start's question, each piece at its moment after the
  // question; empty: the position report at once, as a terminal gives it.
  std::vector<TimedBytes> answers;
  bool unanswered = false;  // the terminal answers nothing
};

// The program's clock in process: it stands still but when the program waits (a tone, a key
// with a deadline), which moves it on at once, so tests of time take none.
struct DrivenClock {
  long long nowMs = 1'000'000;  // no moment of the run is 0, as on a real clock
  // Moved on by this much at every reading as well, as if each step of the program took time:
  // a conversion then spans its batches' intervals.
  int stepPerReadingMs = 0;
};

// What the platform saw during the run.
struct PlatformLog {
  std::string sent;                        // every byte the console sent to its device
  std::string errors;                      // and to standard error (a list's faults)
  std::vector<std::pair<int, int>> tones;  // pitch and length of each tone
  std::vector<long long> tonesAtMs;        // when each tone started, on the driven clock
  std::vector<long long> sentAtMs;         // when each write to the device came
  int keysRead = 0;
  int questionsAsked = 0;  // the start's questions to the terminal (with `sent` keys)
  bool rawModeEntered = false;
  bool terminalRestored = false;
};

// The stage of one in-process run: set by the harness, read by the *_inprocess.cpp files.
struct TestPlatform {
  MemoryFileSystem files;
  ConsoleSetup console;
  KeyScript keys;
  DrivenClock clock;
  PlatformLog log;
  std::unique_ptr<VtermTerminal> terminal;  // with console.terminal
};

TestPlatform& testPlatform();

// Before each run, as in a process that has just started: no file open. A handle is never given
// out twice, so one that an earlier run left behind names no file of a later run.
void resetRecordFiles();

// How many files are open now.
std::size_t openFileCount();
