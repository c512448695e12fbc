// Starts the run time: the arguments kept, signals that would skip the clean-up turned into
// error returns. The console is started after it (startConsole), once the arguments have said
// what it is for.
#pragma once

// Called once from main, before anything else.
void startRunTime(int argc, char** argv);
