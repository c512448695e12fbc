#include "files/paths_windows.h"

namespace {

// What GetFullPathNameW makes of a device name: `\\.\NAME`.
constexpr wchar_t kDevicePrefix[] = L"\\\\.\\";
constexpr std::size_t kDevicePrefixLength = 4;

}  // namespace

std::wstring wideFromUtf8(std::string_view text) {
  if (text.empty()) return {};
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

std::string utf8FromWide(std::wstring_view text) {
  if (text.empty()) return {};
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  if (length <= 0) return {};
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), length,
                      nullptr, nullptr);
  return narrow;
}

bool namesDevice(const std::wstring& path) {
  if (path.compare(0, kDevicePrefixLength, kDevicePrefix) == 0) return true;
  const DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (length == 0) return false;
  std::wstring full(length, L'\0');
  const DWORD written = GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
  if (written == 0 || written >= length) return false;
  full.resize(written);
  return full.compare(0, kDevicePrefixLength, kDevicePrefix) == 0;
}

bool identityOfHandle(HANDLE handle, FileIdentity& identity) {
  if (GetFileType(handle) != FILE_TYPE_DISK) return false;
  BY_HANDLE_FILE_INFORMATION information = {};
  if (!GetFileInformationByHandle(handle, &information)) return false;
  identity = {information.dwVolumeSerialNumber, information.nFileIndexHigh,
              information.nFileIndexLow};
  return true;
}

bool identityOfPath(const std::wstring& path, FileIdentity& identity) {
  if (namesDevice(path)) return false;
  // No access asked for, every kind of sharing allowed: the look disturbs no one who has the
  // file open. Backup semantics let a folder open too.
  const HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool known = identityOfHandle(handle, identity);
  CloseHandle(handle);
  return known;
}
