// What people expect of a command-line tool's help where it runs: the platform's own word for it.
#pragma once

#include <string_view>

// The platform's own word for help beside --help and -h: "/?" on Windows, none (empty) on POSIX.
std::string_view platformHelpWord();
