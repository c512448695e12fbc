/*
 * Drives one whole run of the program inside the test process and collects what it left behind.
 * runProgram loads the caller's files, keys, console and clock into the shared test platform,
 * zeroes the program's globals, runs the steps and copies or moves the results into a ProgramRun.
 * Platform and globals belong to the whole process, so runs must follow one another, never
 * overlap. The accessors read only the finished ProgramRun.
 */
#include "tests/app/program_run.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "app/answer_source.h"
#include "app/program_state.h"
#include "app/program_steps.h"
#include "console/console_device.h"

namespace {

// The program-wide state as it is in a process that has just started: zero.
void resetProgramState() {
  consoleState = ConsoleState{};
  resetRecordFiles();
  targetRecord = TargetUser{};
  sourceRecord = SourceUser{};
  sourceFile = RecordFile{};
  targetFile = RecordFile{};
  usersConverted = 0;
  errorOccurred = false;
  options = ConversionOptions{};
  // Too large for a temporary on the stack: the rules are zeroed where they stand.
  acpMap.ruleCount = 0;
  std::fill(std::begin(acpMap.ruleOfLevel), std::end(acpMap.ruleOfLevel), 0u);
  aborted = false;
  presetAnswers(PresetAnswers{});
}

void removeCarriageReturns(std::string& text) {
  std::string kept;
  for (char c : text) {
    if (c != '\r') kept += c;
  }
  text = kept;
}

}  // namespace

ProgramRun runProgram(MemoryFileSystem& files, const std::vector<std::string>& arguments,
                      const KeyScript& keys, const ConsoleSetup& console,
                      const DrivenClock& clock) {
  TestPlatform& platform = testPlatform();
  platform.files = std::move(files);
  platform.console = console;
  platform.keys = keys;
  platform.clock = clock;
  platform.log = PlatformLog{};
  platform.terminal.reset();
  resetProgramState();

  // All words are in place before their addresses are taken, since a growing vector would move
  // them. Two arguments give argc 3, and argv ends with a null pointer that argc leaves out.
  std::vector<std::string> words = {"qlmtovel"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  ProgramRun run;
  try {
    runProgramSteps(static_cast<int>(words.size()), argv.data());
  } catch (const ProgramEnded& end) {
    // The in-process endRunTime throws instead of exiting; if the steps simply return, status
    // stays -1.
    run.status = end.status;
  }
  files = std::move(platform.files);
  run.sent = platform.log.sent;
  run.errors = platform.log.errors;
  run.tones = platform.log.tones;
  run.tonesAtMs = platform.log.tonesAtMs;
  run.sentAtMs = platform.log.sentAtMs;
  // The parameter still holds the starting time; only the platform's copy has moved on.
  run.startedAtMs = clock.nowMs;
  run.endedAtMs = platform.clock.nowMs;
  run.keysRead = platform.log.keysRead;
  run.questionsAsked = platform.log.questionsAsked;
  run.rawModeEntered = platform.log.rawModeEntered;
  run.terminalRestored = platform.log.terminalRestored;
  run.terminal_ = std::move(platform.terminal);
  run.plain_ = !console.terminal;
  return run;
}

std::string ProgramRun::screen() const {
  if (plain_) {
    std::string text = sent;
    removeCarriageReturns(text);
    return text;
  }
  std::string text;
  // Rows "a", "", "b", "" become "a\n\nb\n\n", then "a\n\nb": inner empty rows stay.
  for (int r = 1; r <= terminal_->rows(); ++r) text += terminal_->row(r) + "\n";
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

std::string ProgramRun::errorText() const {
  std::string text = errors;
  removeCarriageReturns(text);
  return text;
}

std::string ProgramRun::row(int r) const { return terminal_->row(r); }

int ProgramRun::foreground(int r, int column) const { return terminal_->foreground(r, column); }
