// The names in a folder of the in-memory file system: the paths that stand right below it.
#include "files/folder_entries.h"
#include "process/error_codes.h"
#include "tests/app/test_platform.h"

std::uint16_t folderEntryNames(std::string_view folder, std::vector<std::string>& names) {
  names.clear();
  if (const std::uint16_t code = plainOperation("folderEntryNames", std::string(folder))) {
    return code;
  }
  const MemoryFileSystem& files = testPlatform().files;
  const std::string path(folder.ends_with('/') ? folder.substr(0, folder.size() - 1) : folder);
  const auto found = files.files.find(path);
  if (found == files.files.end()) return kPathNotFound;
  if (found->second.regular) return kPathNotFound;  // as the system says of a file
  const std::string prefix = path + "/";
  for (const auto& [entry, file] : files.files) {
    if (!entry.starts_with(prefix)) continue;
    const std::string name = entry.substr(prefix.size());
    if (!name.empty() && name.find('/') == std::string::npos) names.push_back(name);
  }
  return kSuccess;
}

std::string pathInFolder(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!endsInSeparator(path)) path += '/';
  path += name;
  return path;
}

bool endsInSeparator(std::string_view path) { return path.ends_with('/'); }
