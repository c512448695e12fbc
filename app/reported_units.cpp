#include "app/reported_units.h"

#include "process/program_end.h"

namespace {

// Every failed call a report can name is made in these files: the console and the record
// files stop the program with the location of their caller.
constexpr ReportedUnit kUnits[] = {
    {"app/run_conversion.cpp", 0x0001},
    {"app/open_userbases.cpp", 0x0002},
    {"app/conversion_options_dialogue.cpp", 0x0003},
    {"app/user_list.cpp", 0x0004},
    {"app/acp_map_option.cpp", 0x0005},
    {"app/record_blocks.cpp", 0x0006},
};

}  // namespace

void handOverReportedUnits() { setReportedUnits(kUnits); }
