// Paths and file identities on Windows. The program keeps paths in UTF-8, as the operator typed
// them; the system takes them in UTF-16. A file is the same file when its volume serial number
// and its file index are.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

// UTF-8 to UTF-16 and back. A byte sequence that is no UTF-8 becomes U+FFFD, as does a lone
// surrogate on the way back.
std::wstring wideFromUtf8(std::string_view text);
std::string utf8FromWide(std::wstring_view text);

// True when `path` names a device (NUL, CON, COM1, LPT1, `\\.\...`), wherever it stands: the
// system takes these names in every folder and opens the device, not a file.
bool namesDevice(const std::wstring& path);

struct FileIdentity {
  DWORD volume;
  DWORD indexHigh;
  DWORD indexLow;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the file open as `handle`; false when it has none (a console, a pipe).
bool identityOfHandle(HANDLE handle, FileIdentity& identity);

// The identity of the file or folder at `path`, opened only to ask; false for a device or a
// path where nothing stands.
bool identityOfPath(const std::wstring& path, FileIdentity& identity);
