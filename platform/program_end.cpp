// Ends the process: pending console output first, the terminal put back, then the exit code.
#include "platform/program_end.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/console.h"
#include "platform/console_device.h"
#include "platform/error_codes.h"
#include "platform/record_file.h"

namespace {

// The location in the report is "UUUU:LLLL": the number of the source unit that made the
// failed call, and the line of that call, both in hexadecimal. The units are numbered here so
// that a report names the same place in every build.
struct Unit {
  std::string_view file;
  std::uint16_t number;
};
constexpr Unit kUnits[] = {
    {"app/run_conversion.cpp", 0x0001},
    {"app/open_userbases.cpp", 0x0002},
    {"app/conversion_options_dialogue.cpp", 0x0003},
    {"platform/console.cpp", 0x0004},
    {"platform/record_file.cpp", 0x0005},
    {"platform/program_end.cpp", 0x0006},
};

void putHex(char* out, unsigned value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (int i = 3; i >= 0; --i) {
    out[i] = kDigits[value & 0xF];
    value >>= 4;
  }
}

}  // namespace

std::uint16_t reportedUnit(std::string_view file) {
  for (const Unit& unit : kUnits) {
    // Whole folder names only: "xapp/run_conversion.cpp" is no unit.
    if (file.size() >= unit.file.size() &&
        file.substr(file.size() - unit.file.size()) == unit.file &&
        (file.size() == unit.file.size() || file[file.size() - unit.file.size() - 1] == '/')) {
      return unit.number;
    }
  }
  return 0xFFFF;
}

void endProgram(std::uint16_t code, std::source_location where) {
  if (const int error = flushConsole(); error != 0 && code != kBreak) {
    runTimeStop(errorCodeFor(error), where);
  }
  stopConsole();
  discardUnstartedRecordFiles();  // a run that converted nothing leaves no new file behind
  std::exit(code & 0xFF);
}

void runTimeStop(std::uint16_t code, std::source_location where) {
  stopConsole();
  // "Runtime error NNN at UUUU:LLLL." CR LF, with no line end before it.
  char report[] = "Runtime error 000 at 0000:0000.\r\n";
  const unsigned shown = code % 1000;
  report[14] = static_cast<char>('0' + shown / 100);
  report[15] = static_cast<char>('0' + shown / 10 % 10);
  report[16] = static_cast<char>('0' + shown % 10);
  putHex(report + 21, reportedUnit(where.file_name()));
  putHex(report + 26, where.line() & 0xFFFF);
  writeStandardOutput(report, std::strlen(report));
  discardUnstartedRecordFiles();
  std::exit(code & 0xFF);
}
