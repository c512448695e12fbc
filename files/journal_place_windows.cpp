// The journal's place on Windows: the user's local application data, which roams to no other
// machine; the room GetDiskFreeSpaceExW gives.
#include <windows.h>

#include <cstdlib>

#include "files/journal_place.h"
#include "files/paths_windows.h"
#include "process/error_codes.h"

std::vector<JournalPlace> journalPlaces() {
  std::vector<JournalPlace> places;
  if (const wchar_t* local = _wgetenv(L"LOCALAPPDATA"); local != nullptr && local[0] != L'\0') {
    places.push_back({utf8FromWide(local), {"qlmtovel"}});
  }
  return places;
}

std::uint16_t freeSpace(const Folder& folder, std::uint64_t& bytes) {
  ULARGE_INTEGER available = {};
  if (!GetDiskFreeSpaceExW(wideFromUtf8(folder.path).c_str(), &available, nullptr, nullptr)) {
    return errorCodeFor(static_cast<int>(GetLastError()));
  }
  bytes = available.QuadPart;
  return kSuccess;
}

bool emptiedByPowerCut(const Folder&) { return false; }

std::string machineId() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
  if (!GetComputerNameW(name, &length)) return {};
  return utf8FromWide(std::wstring_view(name, length));
}

// Windows keeps no boot id a program may read simply: no journal is taken as of this boot, so
// a device number is never relied on.
std::string bootId() { return {}; }
