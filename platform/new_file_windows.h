// The two steps of a new file beside a target on Windows: made under a name of its own that no
// file had, and given the target's name only while that name is free.
#pragma once

#include <windows.h>

#include <string>

// Makes a new file in `folder` (a path that ends in a separator, or empty for the current
// folder), beside `targetName`, with CREATE_NEW and the given access and sharing, under a name
// newFileName gives; an existing entry of that name is left alone and another name is drawn.
// Returns the handle, with `path` the new file's path, or INVALID_HANDLE_VALUE with the
// system's last error set.
HANDLE createNewFile(const std::wstring& folder, const std::wstring& targetName, DWORD access,
                     DWORD sharing, std::wstring& path);

// Gives the file at `from` the path `to` only while nothing stands there: MoveFileExW without
// MOVEFILE_REPLACE_EXISTING, written through. Returns 0, or the system's error:
// ERROR_ALREADY_EXISTS (or ERROR_FILE_EXISTS) when `to` was taken.
DWORD renameIntoFreeName(const std::wstring& from, const std::wstring& to);
