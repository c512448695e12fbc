// Starts the run time: the arguments kept, signals that would skip the clean-up turned into
// error returns; and ends it. The console is started after it (startConsole), once the
// arguments have said what it is for.
#pragma once

// Called once from main, before anything else.
void startRunTime(int argc, char** argv);

// The last step of every way out (see program_end.h), once the console and the files are
// looked after: the process ends with `status` as its exit status.
[[noreturn]] void endRunTime(int status);
