// The command line, as the platform hands it over: the shell has already split and unquoted
// the arguments, so each one is used whole, blanks and all.
#pragma once

#include <string_view>

// Keeps the arguments of main for the calls below.
void keepArguments(int argc, char** argv);

// The first `count` arguments were options, taken by the program: from now on argument(1) is
// the one after them, and argumentCount leaves them out.
void leaveOutOptions(int count);

// The number of arguments after the program name (and after the options left out).
int argumentCount();

// Argument n, counted from 1; empty past the count.
std::string_view argument(int n);
