// The platform of the in-process tests: the program's own app/ and shared platform code run in
// the test process, over files held in memory, keys from a script and a screen rendered by
// libvterm. The test sets the stage here, runs the program (program_run.h) and looks at what
// it left. Chosen at link time, as the POSIX and Windows halves are: the *_inprocess.cpp files
// beside this header implement the platform headers.
#pragma once

#include <cerrno>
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

// The users of the in-memory file system: the operator who runs the tests' programs, another
// user who shares a group with the operator, and root.
inline constexpr std::uint32_t kRoot = 0;
inline constexpr std::uint32_t kOperator = 1000;
inline constexpr std::uint32_t kAnotherUser = 1001;
inline constexpr std::uint32_t kStaff = 50;  // a group both users are members of

// An entry of the in-memory file system, by its exact path: a name of a file (an inode) and,
// as a copy, what the file is. Names with the same identity are one file (hard links): the file
// system keeps their copies the same, every write through one name is seen through the others,
// and a file whose last name is removed lives on while a handle has it open. A test that sets a
// field of a file with several names sets it on each (or calls MemoryFileSystem::spread).
struct MemoryFile {
  std::string bytes;
  bool regular = true;         // false: a folder (or any entry that is no regular file)
  bool readOnly = false;       // opening it for writing is denied to everyone, root too
  bool unreadable = false;     // opening it at all is denied to everyone, root too
  std::uint64_t modified = 0;  // the file system's clock at its last change
  std::uint64_t identity = 0;  // which file this is: a new file made at the path gets a new one
  // Permission bits as POSIX has them, with 01000 (sticky) for a folder in which only an
  // entry's owner, the folder's owner or root may remove or replace the entry; checked for
  // the file system's effective user (root passes every check of the bits).
  std::uint32_t mode = 0644;
  std::uint32_t owner = kOperator;
  std::uint32_t group = kOperator;
  std::string linkTo;  // not empty: a symbolic link to this path (from the link's folder)
};

// A folder's entry with the permission bits `mode`, the operator's.
inline MemoryFile folderOfMode(std::uint32_t mode) {
  MemoryFile folder;
  folder.regular = false;
  folder.mode = mode;
  return folder;
}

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

// Where a run stops, counted in plain operations (every call of file_system.h,
// folder_entries.h and journal_place.h's freeSpace) from the start of the run, 1 for the first:
// the operation `at` fails with `error` and the run goes on; or, before it happens, a signal
// comes (the program's handler runs, then the process ends as the signal ends it); or two come,
// the second at the operation `secondAt` (counted on from the run's start) while the first is
// handled, of the same kind or of another; or the process is killed (SIGKILL: every write so
// far stays); or the power is cut, after which only what was synced is sure to be there (see
// crash()). A signal that comes while the ending signals are held (by the program, or by the
// handler's mask) waits until they are released.
enum class StopKind : std::uint8_t {
  none,
  failure,
  signal,
  sameSignalTwice,
  secondSignal,
  kill,
  crash,
};
struct RunStop {
  StopKind kind = StopKind::none;
  std::uint64_t at = 0;
  int error = EIO;
  std::uint64_t secondAt = 0;
  std::uint64_t crashSeed = 0;  // which unsynced writes and folder changes the crash keeps
};
// The status a run ends with when its power is cut.
inline constexpr int kPowerCutStatus = -2;
// The status of a run ended by a signal, as a shell gives it: 128 and the signal's number.
inline constexpr int kSignalStatus = 128 + 15;  // SIGTERM
inline constexpr int kKilledStatus = 128 + 9;   // SIGKILL

// One change to a folder's entries that is not on the disk until the folder is synced: a name
// removed and a name given (a rename does both at once, a new file or a hard link gives one).
struct UnsyncedNameChange {
  std::string folder;
  std::string removed;  // empty: none
  std::string given;    // empty: none
  std::uint64_t givenIdentity = 0;
};

// One write or cut of a file's bytes that is not on the disk until the file is synced.
struct UnsyncedWrite {
  bool cut = false;  // a truncation to `position`
  std::uint64_t position = 0;
  std::string bytes;
};
struct UnsyncedFile {
  std::string synced;  // the bytes on the disk
  std::vector<UnsyncedWrite> writes;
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

  // Who runs the program: the effective user and its groups, and its umask.
  std::uint32_t user = kOperator;
  std::vector<std::uint32_t> groups = {kOperator, kStaff};
  std::uint32_t umask = 022;
  // A folder that no entry names but in which files stand (the current folder "" too).
  MemoryFile implicitFolder = folderOfMode(0755);
  bool hardLinks = true;  // false: a file system without them (FAT): linkFile fails (EPERM)
  bool locking = true;    // false: a file system without locks: lockFile locks nothing
  std::size_t pageSize = 4096;
  std::uint64_t boots = 0;  // how many times the power was cut

  RunStop stop;
  // The plain operations of the run so far, each as "operation path".
  std::vector<std::string> operations;

  // What is on the disk, for a crash: the names as of the last sync of their folders (and as
  // put), the changes since, the files' bytes as synced and the writes since.
  std::map<std::string, std::uint64_t> syncedNames;
  std::vector<UnsyncedNameChange> unsyncedNames;
  std::map<std::uint64_t, UnsyncedFile> unsyncedFiles;
  // Files without a name left (removed while open, or only on the disk), by identity.
  std::map<std::uint64_t, MemoryFile> unnamed;

  // Puts a regular file (or a folder, mode 0755) at `path`, as made and synced before the run.
  void put(const std::string& path, std::string bytes, bool regular = true);
  // Puts a symbolic link at `path` to `to`, owned by `owner`.
  void putLink(const std::string& path, const std::string& to, std::uint32_t owner = kOperator);
  // Gives the file at `existing` the name `path` as well (a hard link), as made before the run.
  void putHardLink(const std::string& path, const std::string& existing);
  bool exists(const std::string& path) const { return files.count(path) != 0; }
  // The bytes at `path`; empty when there is nothing.
  std::string bytes(const std::string& path) const;
  // How many names the file at `path` has.
  std::size_t links(const std::string& path) const;
  // Gives every name of the file at `path` what that name's copy now has.
  void spread(const std::string& path);
  // Everything on the disk now, as after a sync of every file and folder.
  void settle();
  // The power cut: the names become those on the disk, with each folder change since its last
  // sync kept or lost, and each file's bytes those synced, with each page of each write since
  // kept or lost; which, `seed` chooses (0: all lost; ~0: all kept). Nothing is open after it.
  void crash(std::uint64_t seed);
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

// The signals of the in-process runs: whether the program's handlers are there yet, and whether
// the ending signals are held now (by the program, or by the handler's mask).
struct SignalState {
  bool handlersInstalled = false;
  int held = 0;
  int pending = 0;  // signals that came while held: 1 the first, 2 a second one
  bool handling = false;
};
SignalState& signalState();

// Every plain file operation of the test platform comes here first: counted in the file
// system's `operations`, and failed (the code returned) or stopped where its `stop` says.
std::uint16_t plainOperation(const char* operation, const std::string& path);

// A power cut that the run's stop puts past its last operation comes as the program ends.
void cutPowerAtTheEnd();

// A signal that came while the ending signals were held comes now, once they are released (at
// the next plain operation, or at the program's end).
void deliverPendingSignal();
