// The rules of --acp-map=RULES (comma-separated) or --acp-map=@FILE (one rule a line), read
// into the map that the conversion and the list consult for every user.
#pragma once

#include <string_view>

#include "records/acp_map.h"

// Reads `value`, what follows "--acp-map=", into `map` (empty before). A rule that cannot be
// read, an empty map, or a map file that cannot be opened is shown on a line that names the
// rule (and, for the file, a line with the reason): false. Names are read as --acp= reads
// them, in the locale's character set.
bool readAcpMapOption(std::string_view value, AcpMap& map);
