// How the program ends: with an exit code, or with the run-time stop report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "process/call_site.h"

// The console's part of the end, handed over by the console when it starts, so that the end
// needs to know nothing of the console (which itself ends the program on the break and on a
// failed write). Until then the end has no console to look after.
struct ConsoleEnd {
  // Writes what is pending; 0, or the system's error number of a write that failed.
  int (*flush)();
  // Puts the terminal back.
  void (*stop)();
  // Writes to standard output directly, past the console: the run-time stop report.
  void (*writeDirectly)(const char* text, std::size_t length);
  // The very last step before the process ends, all output written: holds a window that would
  // close with the program (see holdOwnWindow in console.h).
  void (*hold)();
};
void setConsoleEnd(const ConsoleEnd& steps);

// The files' part of the end: what they leave unfinished until a run is whole (the new file of
// a target that has not yet taken the target's place, the old bytes of a target written in
// place), handed over by the files when they start such work, so that the end needs to know
// nothing of the files. This small record is all that an ending signal's handler reaches of
// them: every end of the program takes it (endProgram, runTimeStop, and the handlers of the
// signals that end the process, through undoUnfinishedFiles), so both steps must be
// async-signal-safe (on Windows, safe on another thread) and safe to take more than once. Until
// it is handed over there is nothing to undo.
struct FilesEnd {
  // Undoes what is unfinished; nothing when all is done or undone already.
  void (*undo)();
  // What became of the target, once undone: one line with no line end, in text made before the
  // work began; empty when there is nothing to say.
  std::string_view (*told)();
};
void setFilesEnd(const FilesEnd& steps);

// Takes the files' undo step and gives the line that tells what became of the target: for the
// handlers of the signals that end the process, which write it after the terminal is put back.
// Async-signal-safe.
std::string_view undoUnfinishedFiles();

// Writes pending console output, restores the terminal, undoes what the files left unfinished
// (FilesEnd: the new file of a target that never took the target's place), and ends the process
// with the code's low 8 bits as exit status. When that output cannot be written (a closed pipe, a
// hung-up terminal), the end is a run-time stop instead, so a lost screen never passes for success.
[[noreturn]] void endProgram(std::uint16_t code, CallSite where = CallSite::here());

// As endProgram, but first writes "Runtime error NNN at UUUU:LLLL." to standard output, where
// UUUU is the number of the source unit that made the failed call and LLLL its line, both in
// hexadecimal, and below it the meaning of the code (see errorMeaning), indented by two blanks;
// and to the controlling terminal too when the screen is there because standard
// output is redirected. Exit status: the code.
[[noreturn]] void runTimeStop(std::uint16_t code, CallSite where = CallSite::here());

// As runTimeStop, with `detail` on a line of its own below the meaning, indented the same way:
// the figures of this one failure, such as how much of a record the userbase ends in.
[[noreturn]] void runTimeStopSaying(std::uint16_t code, std::string_view detail,
                                    CallSite where = CallSite::here());

// A source unit that the report names by number: a path's end, whole folder names, such as
// "app/run_conversion.cpp".
struct ReportedUnit {
  std::string_view file;
  std::uint16_t number;
};

// The units a report can name, handed over by the program before it starts: the failed calls
// a report names are the program's own (the console and the record files stop the program with
// the location of their caller), so the platform needs no list of its own. `units` stays valid
// for the whole run. Until then, and for a file not listed, the number is 0xFFFF.
void setReportedUnits(std::span<const ReportedUnit> units);

// The number that the report gives the source unit `file` (a path as CallSite names
// it, ending in e.g. "app/run_conversion.cpp"): the same number in every build. 0xFFFF for a
// file that has none.
std::uint16_t reportedUnit(std::string_view file);

// Stops through runTimeStop when `code` is not 0.
inline void stopOnFailure(std::uint16_t code, CallSite where = CallSite::here()) {
  if (code != 0) runTimeStop(code, where);
}
