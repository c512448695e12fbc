// What the tool is and which version it is, asked for on the command line.
#pragma once

// When the only argument is --help or -h, writes the banner, the usage line and what the tool
// does; when it is --version, the name and version; then ends the program with exit code 0.
// Any other command line (a file named --help is reached as ./--help) returns at once, and
// the run goes on as before.
void answerInfoRequest();
