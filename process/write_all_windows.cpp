// Windows has no non-blocking standard streams: a write waits for the reader as long as it
// takes, and `waitMs` is not needed. At most 64 KiB a call, which every kind of handle takes.
#include <windows.h>

#include "process/write_all.h"

int writeAll(int fd, const char* bytes, std::size_t length, int) {
  const DWORD stream = fd == 0 ? STD_INPUT_HANDLE : fd == 2 ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE;
  const HANDLE handle = GetStdHandle(stream);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return ERROR_INVALID_HANDLE;
  while (length > 0) {
    DWORD written = 0;
    const DWORD chunk = length > 65536 ? 65536 : static_cast<DWORD>(length);
    if (!WriteFile(handle, bytes, chunk, &written, nullptr)) {
      return static_cast<int>(GetLastError());
    }
    if (written == 0) return ERROR_WRITE_FAULT;
    bytes += written;
    length -= written;
  }
  return 0;
}
