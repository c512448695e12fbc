// The whole run, as main takes it: the run time, the words that answer at once, the console,
// the conversion. The test platform runs the same steps in process.
#pragma once

[[noreturn]] void runProgramSteps(int argc, char** argv);
