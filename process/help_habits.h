// What people expect of a command-line tool's help where it runs: the platform's own word for
// it, and where the tool's manual stands in what this build makes.
#pragma once

#include <string_view>

// The platform's own word for help beside --help and -h: "/?" on Windows, none (empty) on POSIX.
std::string_view platformHelpWord();

// The help's last line: where to read more, "man qlmtovel" or qlmtovel.html beside the program.
std::string_view documentationPointer();
