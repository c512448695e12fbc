// What the tool is and which version it is, asked for on the command line.
#pragma once

#include "app/command_line_options.h"

// What the command line asks for before any conversion: the help or the version when the word
// that asks for it is the only argument (see infoRequestOf), else none. A file named --help is
// reached as ./--help.
InfoRequest infoRequest();

// Writes the help (a synopsis, what the tool does, every option and exit status, where the
// manual is) or the name and version, and ends the program with exit code 0. The console is
// started for text alone before.
[[noreturn]] void answerInfoRequest(InfoRequest request);
