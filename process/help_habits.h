// What people expect of a command-line tool's help where it runs: the platform's own word for
// it, and where the tool's manual stands in what this build makes.
#pragma once

#include <string>
#include <string_view>

// The platform's own word for help beside --help and -h: "/?" on Windows, none (empty) on POSIX.
std::string_view platformHelpWord();

// The help's last line: where this build's manual is, found from where the program stands:
// "man -l" and the page in a build tree, "man qlmtovel" where it is installed (or "man -l" and
// the installed page where man would not look), qlmtovel.html beside the program of a zip.
std::string documentationPointer();
