// The record of what to undo: two slots and the state, each an atomic, and the lines of every
// state, made while no handler can run.
#include "files/undo_record.h"

#include <atomic>

#include "files/held_while.h"

namespace {

std::atomic<UndoStep*> steps[3] = {nullptr, nullptr, nullptr};
std::atomic<TargetAfterStop> state{TargetAfterStop::untold};

constexpr std::size_t kStates = 7;
// Made once and never destroyed: a signal that comes while the process exits, after its static
// objects are gone, still reads them.
std::string* lines = nullptr;

std::size_t indexOf(TargetAfterStop s) { return static_cast<std::size_t>(s); }

void runOnce(UndoSlot slot) {
  if (UndoStep* step = steps[static_cast<std::size_t>(slot)].exchange(nullptr); step != nullptr) {
    step->undo();
  }
}

}  // namespace

void setUndoStep(UndoSlot slot, UndoStep* step) { steps[static_cast<std::size_t>(slot)] = step; }

void undoEverything() {
  const HeldWhile held;
  // The backup's last: whether it is removed or takes its name depends on what the others
  // leave of the target (a stop that came as the new file took the target's name is found by
  // the new file's step).
  runOnce(UndoSlot::newFile);
  runOnce(UndoSlot::target);
  runOnce(UndoSlot::backup);
}

void setTargetAfterStop(TargetAfterStop s) { state = s; }

TargetAfterStop targetAfterStop() { return state; }

void startUndoRecord(std::string_view shown, std::string_view journal) {
  const HeldWhile held;
  for (std::atomic<UndoStep*>& step : steps) step = nullptr;
  state = TargetAfterStop::untold;
  if (lines == nullptr) lines = new std::string[kStates];
  const std::string path = "  " + std::string(shown);
  lines[indexOf(TargetAfterStop::untold)] = {};
  lines[indexOf(TargetAfterStop::asItWas)] = path + " is as it was";
  lines[indexOf(TargetAfterStop::putBack)] = path + " was put back as it was";
  lines[indexOf(TargetAfterStop::putBackButTime)] =
      path +
      " was put back as it was, but for its time of the last change, which the system "
      "would not set";
  lines[indexOf(TargetAfterStop::putBackFailed)] =
      path + " could not be put back: its old bytes are in " + std::string(journal) +
      ", which the next run puts back";
  lines[indexOf(TargetAfterStop::wholeNew)] =
      path + " is the whole new file; its folder's entry may not be on the disk yet";
  lines[indexOf(TargetAfterStop::wholeNewJournalUnsynced)] =
      path + " is the whole new file; the removal of its journal " + std::string(journal) +
      " may not be on the disk yet";
}

std::string_view targetAfterStopLine() {
  return lines == nullptr ? std::string_view() : std::string_view(lines[indexOf(state.load())]);
}
