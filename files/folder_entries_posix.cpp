/*
 * Lists a folder's entries through opendir and readdir, and joins a folder and a name with '/'.
 */
#include <dirent.h>

#include <cerrno>

#include "files/folder_entries.h"
#include "process/error_codes.h"

std::uint16_t folderEntryNames(std::string_view folder, std::vector<std::string>& names) {
  names.clear();
  DIR* entries = ::opendir(std::string(folder).c_str());
  if (entries == nullptr) return errorCodeFor(errno);
  // readdir returns null both at its end and on failure, and only failure sets errno, so a value
  // left from earlier would read as an error.
  errno = 0;
  while (const dirent* entry = ::readdir(entries)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  const int error = errno;  // readdir's end: 0, or why it stopped
  ::closedir(entries);
  return error == 0 ? kSuccess : errorCodeFor(error);
}

std::string pathInFolder(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!endsInSeparator(path)) path += '/';
  path += name;
  return path;
}

bool endsInSeparator(std::string_view path) { return !path.empty() && path.back() == '/'; }
