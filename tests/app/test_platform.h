// The platform of the in-process tests: the program's own app/ and shared platform code run in
// the test process, over files held in memory, keys from a script and a screen rendered by
// libvterm. The test sets the stage here, runs the program (program_run.h) and looks at what
// it left. Chosen at link time, as the POSIX and Windows halves are: the *_inprocess.cpp files
// beside this header implement the platform headers.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/terminal/character_set.h"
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

// The faults of the file at `path`: each is the system's error number of the failing step, 0
// for none.
struct FileFaults {
  std::string path;
  // A write that would carry the file past this many bytes places those before it and then
  // fails with writeError, as a full disk or a file size limit does; negative: no limit.
  std::int64_t writeLimit = -1;
  int writeError = 0;
  int syncError = 0;    // the flush to the disk at the close
  int closeError = 0;   // the close itself
  int renameError = 0;  // the new file taking the target's name (see replaceRecordFile)
  // The fault's file is the target: with new files, its new file has the faults.
};

// The name of the new file a target is written as, until it takes the target's name.
inline constexpr std::string_view kMemoryNewFileSuffix = ".qlmtovel-new";

struct MemoryFileSystem {
  std::map<std::string, MemoryFile> files;
  std::uint64_t clock = 0;
  std::uint64_t identities = 0;
  FileFaults faults;
  // How a target is written: false, in place (an existing target is emptied when the
  // conversion starts); true, as a new file beside it (the target's path with
  // kMemoryNewFileSuffix), which takes the target's name only at replaceRecordFile.
  bool newFiles = true;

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
};

// Keys as the key input hands them to the console: PC key bytes, an extended key as 0 and its
// scan code. After the last, every read is Esc, as at the end of a script.
struct KeyScript {
  std::string keys;
  // The break (Ctrl-C) comes after this many keys were read; negative: never.
  int breakAfter = -1;
  bool piped = false;  // the keys come from a pipe or a file, not from a keyboard
};

// What the platform saw during the run.
struct PlatformLog {
  std::string sent;                        // every byte the console sent to its device
  std::vector<std::pair<int, int>> tones;  // pitch and length of each tone
  int keysRead = 0;
  bool rawModeEntered = false;
  bool terminalRestored = false;
};

// The stage of one in-process run: set by the harness, read by the *_inprocess.cpp files.
struct TestPlatform {
  MemoryFileSystem files;
  ConsoleSetup console;
  KeyScript keys;
  PlatformLog log;
  std::unique_ptr<VtermTerminal> terminal;  // with console.terminal
};

TestPlatform& testPlatform();

// Before each run, as in a process that has just started: no record file open, none created.
void resetRecordFiles();
