/*
 * Measures an open record file and moves it back to its start through its Windows handle,
 * returning failures as error codes.
 */
#include <windows.h>

#include "platform/error_codes.h"
#include "platform/record_file_size.h"

namespace {

// As the record files hand their handles out: the HANDLE + 1.
HANDLE handleOf(const RecordFile& file) { return reinterpret_cast<HANDLE>(file.handle - 1); }

// Call straight after the failing call: another API call may overwrite the thread's last error.
std::uint16_t lastError() { return errorCodeFor(static_cast<int>(GetLastError())); }

}  // namespace

std::uint16_t recordFileSize(const RecordFile& file, std::uint64_t& bytes) {
  if (file.handle == 0) return kFileNotOpen;
  LARGE_INTEGER size = {};
  if (!GetFileSizeEx(handleOf(file), &size)) return lastError();
  bytes = static_cast<std::uint64_t>(size.QuadPart);
  return kSuccess;
}

std::uint16_t rewindRecordFile(RecordFile& file) {
  if (file.handle == 0) return kFileNotOpen;
  const LARGE_INTEGER start = {};
  if (!SetFilePointerEx(handleOf(file), start, nullptr, FILE_BEGIN)) return lastError();
  // atEnd compares this field with the size and writeRecord cuts a failed write back to it, so it
  // must match the handle's own pointer.
  file.position = 0;
  return kSuccess;
}
