// The program's main sequence: banner, argument check, opening, options, conversion, summary.
#pragma once

#include "app/command_line_options.h"

// Exit codes: 0 only when the conversion ran to its summary line.
inline constexpr int kExitConverted = 0;
inline constexpr int kExitNothingConverted = 1;  // an opening failed, declined, quit or aborted
inline constexpr int kExitUsage = 2;  // fewer than two paths, an empty one, or a faulty option

// Runs every step once, in order, and ends the program; does not return.
[[noreturn]] void runConversion();

// The banner line and the rule line; sets no colour.
void showBanner();

// Takes the options before the paths into `words`, and the rules of --acp-map= into acpMap
// (program_state.h). On success they are left out of the arguments, so that argument 1 and 2
// are the two paths, and their answers go to the questions. A fault is shown on one line (or
// two, with a hint of what was meant) and nothing is answered: false.
bool takeOptions(OptionWords& words);

// Takes the options before the paths into `words` (takeOptions), then true with `paths` paths
// or more, none of them an empty word. Otherwise writes the usage line, after a line naming a
// faulty option or an empty path, and where the options are told. Sets no colour unless an
// option is faulty or a path empty. For a conversion (2 paths, as checkArguments) and for the
// list (1).
bool checkOptionsAndPaths(OptionWords& words, int paths);

// Takes the options before the paths, then true with 2 or more paths, neither empty. Otherwise
// writes the usage line, after a line naming a faulty option or an empty path. Sets no colour
// unless an option is faulty or a path empty.
bool checkArguments();

// The usage line; sets no colour.
void showUsage();
