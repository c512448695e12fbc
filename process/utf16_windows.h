// Text between the program and the Windows system: the program keeps text (paths, arguments) in
// UTF-8, as the operator typed it; the system takes and gives UTF-16.
#pragma once

#include <string>
#include <string_view>

// UTF-8 to UTF-16 and back. A byte sequence that is no UTF-8 becomes U+FFFD, as does a lone
// surrogate on the way back.
std::wstring wideFromUtf8(std::string_view text);
std::string utf8FromWide(std::wstring_view text);
