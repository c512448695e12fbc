#include "app/command_line_info.h"
#include "app/reported_units.h"
#include "app/run_conversion.h"
#include "platform/run_time.h"

int main(int argc, char** argv) {
  handOverReportedUnits();
  startRunTime(argc, argv);
  answerInfoRequest();  // --help, -h or --version alone: answered, and the program ends
  runConversion();
}
