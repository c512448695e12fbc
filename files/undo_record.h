// What a run that ends before it is whole must undo, and what its end then says of the target:
// the one record of the files that outlives a call, read by the program's end and by the
// handlers of the signals that end the process. Everything else of a target lives in the
// objects that write it (replace_writing.h, journal_writing.h, backup_step.h): each hands the
// record the step that undoes its part once that step is complete, and takes it back once
// nothing is left to undo.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A part of a run to be undone. undo() is async-signal-safe: it may run in a signal's handler,
// with every ending signal held (or on Windows on the thread of a console event, once the
// writer is stopped), and it runs once.
class UndoStep {
 public:
  virtual void undo() = 0;

 protected:
  ~UndoStep() = default;
};

// The record's parts: the new file's (removed), the target's (its old bytes put back from the
// journal) and the backup's (what was kept aside, not yet under the backup's name, removed).
enum class UndoSlot : std::uint8_t { newFile, target, backup };

// Hands the record a step to run at the end (nullptr: nothing left to undo there).
void setUndoStep(UndoSlot slot, UndoStep* step);

// Runs every step handed over, each once, with the ending signals held: the new file's first,
// then the target's, then the backup's (which, once the target is the whole new file, gives
// what it kept aside the backup's name instead of removing it). Async-signal-safe.
void undoEverything();

// What a run that ends before it is whole can say of the target, once the conversion has
// started: nothing (no target before, or not started), that it is as it was, that its old
// bytes were put back (all of it, or all but its time of the last change, which the system
// would not set), that they could not be (the journal holds them), or that the target is the
// whole new file (its folder's entry perhaps not on the disk yet, or its journal's removal).
enum class TargetAfterStop : std::uint8_t {
  untold,
  asItWas,
  putBack,
  putBackButTime,
  putBackFailed,
  wholeNew,
  wholeNewJournalUnsynced,
};
void setTargetAfterStop(TargetAfterStop state);
TargetAfterStop targetAfterStop();

// Makes the lines of every state for the target shown as `shown` (its path as given) whose
// journal is `journal` (empty: none), with the ending signals held, so that no handler reads a
// line being made. Sets the state to untold and the steps to none.
void startUndoRecord(std::string_view shown, std::string_view journal);

// The line of the state now, with no line end; empty when there is nothing to say.
std::string_view targetAfterStopLine();
