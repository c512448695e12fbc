/*
 * Recognises a device name by its prefix, either as given or once Windows has expanded the path.
 */
#include "files/paths_windows.h"

namespace {

// What GetFullPathNameW makes of a device name: `\\.\NAME`.
constexpr wchar_t kDevicePrefix[] = L"\\\\.\\";
constexpr std::size_t kDevicePrefixLength = 4;

}  // namespace

bool namesDevice(const std::wstring& path) {
  if (path.compare(0, kDevicePrefixLength, kDevicePrefix) == 0) return true;
  const DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (length == 0) return false;
  std::wstring full(length, L'\0');
  const DWORD written = GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
  // Success returns the length without the terminating null, so a count not below the buffer size
  // means the path did not fit.
  if (written == 0 || written >= length) return false;
  full.resize(written);
  return full.compare(0, kDevicePrefixLength, kDevicePrefix) == 0;
}
