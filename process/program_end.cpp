// Ends the process: pending console output first, the terminal put back, then the exit code.
#include "process/program_end.h"

#include <atomic>
#include <cstring>
#include <string>
#include <string_view>

#include "process/error_codes.h"
#include "process/error_meaning.h"
#include "process/run_time.h"

namespace {

// The location in the report is "UUUU:LLLL": the number of the source unit that made the
// failed call, and the line of that call, both in hexadecimal. The program hands the numbers
// over (see setReportedUnits), so that a report names the same place in every build.
std::span<const ReportedUnit> units;

int nothingToFlush() { return 0; }
void nothingToStop() {}
void nowhereToWrite(const char*, std::size_t) {}
void nothingToHold() {}

ConsoleEnd console = {nothingToFlush, nothingToStop, nowhereToWrite, nothingToHold};

void nothingToUndo() {}
std::string_view nothingTold() { return {}; }

// Lock-free, so that a handler, or the Windows control handler's thread, reads each whole.
std::atomic<void (*)()> undoFiles{nothingToUndo};
std::atomic<std::string_view (*)()> toldOfFiles{nothingTold};

void putHex(char* out, unsigned value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (int i = 3; i >= 0; --i) {
    out[i] = kDigits[value & 0xF];
    value >>= 4;
  }
}

// After a run that stopped once the conversion had started, the first thing a sysop wants to
// know: whether USERS.DAT is as it was, was put back, or is the whole new file. A line of its
// own, ended as the report is.
void tellWhatBecameOfTheTarget(std::string_view line) {
  if (line.empty()) return;
  console.writeDirectly(line.data(), line.size());
  console.writeDirectly("\r\n", 2);
}

}  // namespace

void setConsoleEnd(const ConsoleEnd& steps) { console = steps; }

void setFilesEnd(const FilesEnd& steps) {
  undoFiles.store(steps.undo != nullptr ? steps.undo : nothingToUndo);
  toldOfFiles.store(steps.told != nullptr ? steps.told : nothingTold);
}

std::string_view undoUnfinishedFiles() {
  undoFiles.load()();
  return toldOfFiles.load()();
}

void setReportedUnits(std::span<const ReportedUnit> reported) { units = reported; }

std::uint16_t reportedUnit(std::string_view file) {
  for (const ReportedUnit& unit : units) {
    // Whole folder names only: "xapp/run_conversion.cpp" is no unit.
    if (file.size() >= unit.file.size() &&
        file.substr(file.size() - unit.file.size()) == unit.file &&
        (file.size() == unit.file.size() || file[file.size() - unit.file.size() - 1] == '/')) {
      return unit.number;
    }
  }
  return 0xFFFF;
}

void endProgram(std::uint16_t code, CallSite where) {
  if (const int error = console.flush(); error != 0 && code != kBreak) {
    runTimeStop(errorCodeFor(error), where);
  }
  console.stop();
  // A run that ends before the rename leaves no new file.
  const std::string_view told = undoUnfinishedFiles();
  if (code == kBreak) {
    tellWhatBecameOfTheTarget(told);
  } else {
    console.hold();  // Ctrl-C is the operator's own way out: it closes at once
  }
  endRunTime(code & 0xFF);
}

void runTimeStop(std::uint16_t code, CallSite where) { runTimeStopSaying(code, {}, where); }

void runTimeStopSaying(std::uint16_t code, std::string_view detail, CallSite where) {
  console.stop();
  // "Runtime error NNN at UUUU:LLLL." CR LF, with no line end before it.
  char report[] = "Runtime error 000 at 0000:0000.\r\n";
  const unsigned shown = code % 1000;
  report[14] = static_cast<char>('0' + shown / 100);
  report[15] = static_cast<char>('0' + shown / 10 % 10);
  report[16] = static_cast<char>('0' + shown % 10);
  putHex(report + 21, reportedUnit(where.file));
  putHex(report + 26, where.line & 0xFFFF);
  // The console's own way to standard output: past its batch, and onto the terminal too when
  // standard output is a log the operator does not see.
  console.writeDirectly(report, std::strlen(report));
  // What the number means, on a line of its own below, ended the same way, so that nobody has
  // to look it up.
  if (const std::string_view meaning = errorMeaning(code); !meaning.empty()) {
    console.writeDirectly("  ", 2);
    console.writeDirectly(meaning.data(), meaning.size());
    console.writeDirectly("\r\n", 2);
  }
  if (!detail.empty()) {
    console.writeDirectly("  ", 2);
    console.writeDirectly(detail.data(), detail.size());
    console.writeDirectly("\r\n", 2);
  }
  tellWhatBecameOfTheTarget(undoUnfinishedFiles());
  console.hold();
  endRunTime(code & 0xFF);
}
