#include "app/program_steps.h"

#include "app/command_line_info.h"
#include "app/reported_units.h"
#include "app/run_conversion.h"
#include "app/user_list.h"
#include "console/console.h"
#include "process/run_time.h"

void runProgramSteps(int argc, char** argv) {
  handOverReportedUnits();
  startRunTime(argc, argv);
  // Text alone (the help, the version, the list) reads no key, and waits for none at its end.
  // --help, -h, --version or -V alone: answered at once, the terminal asked nothing.
  if (const InfoRequest request = infoRequest(); request != InfoRequest::none) {
    allowWindowHold(false);
    startConsole(ConsoleUse::textOnly);
    answerInfoRequest(request);
  }
  // --list reads no key and asks the terminal nothing: text alone.
  if (listRequested()) {
    allowWindowHold(false);
    startConsole(ConsoleUse::textOnly);
    runUserList();
  }
  startConsole(ConsoleUse::dialogue);
  runConversion();
}
