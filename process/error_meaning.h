// What an error code means, in words an operator can act on: the one table behind the reason
// shown after a failed opening and the line after a run-time stop report.
#pragma once

#include <cstdint>
#include <string_view>

// The meaning of `code`, as the manual page's DIAGNOSTICS give it; empty for 0 and for a
// code that no call of this program returns.
std::string_view errorMeaning(std::uint16_t code);
