#include <windows.h>

#include "files/folder_entries.h"
#include "files/paths_windows.h"
#include "process/error_codes.h"

std::uint16_t folderEntryNames(std::string_view folder, std::vector<std::string>& names) {
  names.clear();
  // Every name in it: "*" after the folder and a separator.
  const std::wstring pattern = wideFromUtf8(pathInFolder(folder, "*"));
  WIN32_FIND_DATAW found = {};
  const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // An empty folder (a drive's root may have no "." entry) holds no name.
    return error == ERROR_FILE_NOT_FOUND ? kSuccess : errorCodeFor(static_cast<int>(error));
  }
  DWORD error = ERROR_SUCCESS;
  do {
    const std::wstring_view name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(utf8FromWide(name));
  } while (FindNextFileW(search, &found));
  error = GetLastError();
  FindClose(search);
  return error == ERROR_NO_MORE_FILES ? kSuccess : errorCodeFor(static_cast<int>(error));
}

std::string pathInFolder(std::string_view folder, std::string_view name) {
  std::string path(folder);
  // "C:" alone is the drive's current folder: "C:USERS.DAT" is the file in it.
  const bool driveOnly = path.size() == 2 && path[1] == ':';
  if (!endsInSeparator(path) && !driveOnly) path += '\\';
  path += name;
  return path;
}

bool endsInSeparator(std::string_view path) {
  return !path.empty() && (path.back() == '/' || path.back() == '\\');
}
