// Where this build's manual stands, for the help's last line.
#pragma once

#include <string>

// The help's last line: where this build's manual is, found from where the program stands:
// "man -l" and the page in a build tree, "man qlmtovel" where it is installed (or "man -l" and
// the installed page where man would not look), qlmtovel.html beside the program of a zip.
std::string documentationPointer();
