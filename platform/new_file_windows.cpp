#include "platform/new_file_windows.h"

#include <cstdint>

#include "platform/new_file_name.h"
#include "platform/paths_windows.h"

namespace {

// Enough tries that only a folder that refuses every name ends them: each draws one of 62^6.
constexpr int kMostTries = 100;

std::uint64_t stir() {
  LARGE_INTEGER counter = {};
  QueryPerformanceCounter(&counter);
  return static_cast<std::uint64_t>(counter.QuadPart) ^
         (static_cast<std::uint64_t>(GetCurrentProcessId()) << 40);
}

}  // namespace

HANDLE createNewFile(const std::wstring& folder, const std::wstring& targetName, DWORD access,
                     DWORD sharing, std::wstring& path) {
  static std::uint64_t seed = 0;
  // The name is cut in UTF-8 bytes, of which there are never fewer than UTF-16 units, so it
  // also fits the 255 units a Windows name may have.
  const std::string name = utf8FromWide(targetName);
  for (int attempt = 0; attempt < kMostTries; ++attempt) {
    seed = nextNewFileSeed(seed, stir());
    path = folder + wideFromUtf8(newFileName(name, seed));
    const HANDLE handle = CreateFileW(path.c_str(), access, sharing, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return handle;
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return INVALID_HANDLE_VALUE;
  }
  SetLastError(ERROR_FILE_EXISTS);
  return INVALID_HANDLE_VALUE;
}

DWORD renameIntoFreeName(const std::wstring& from, const std::wstring& to) {
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return 0;
  return GetLastError();
}
