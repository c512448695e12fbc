// Paths on Windows. The program keeps paths in UTF-8, as the operator typed them; the system
// takes them in UTF-16 (process/utf16_windows.h).
#pragma once

#include <windows.h>

#include <string>

#include "process/utf16_windows.h"

// True when `path` names a device (NUL, CON, COM1, LPT1, `\\.\...`), wherever it stands: the
// system takes these names in every folder and opens the device, not a file.
bool namesDevice(const std::wstring& path);
