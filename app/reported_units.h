// The numbers of the program's source units in the run-time stop report.
#pragma once

// Hands the report the numbers of the units that make the calls a report can name: the same
// number in every build (tests/unit/run_time_report_test.cpp pins them, the manual lists them).
// Called from main before anything else.
void handOverReportedUnits();
