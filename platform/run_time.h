// Starts the run time: the arguments kept, signals that would skip the clean-up turned into
// error returns, the console set up.
#pragma once

// Called once from main, before anything else.
void startRunTime(int argc, char** argv);
