#include "files/standard_input.h"

#include <windows.h>

#include "process/error_codes.h"

bool standardInputIsTerminal() {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  return input != nullptr && input != INVALID_HANDLE_VALUE && GetConsoleMode(input, &mode);
}

std::uint16_t readStandardInput(std::span<std::uint8_t> bytes, std::size_t& got) {
  got = 0;
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  // No standard input at all reads as an empty one.
  if (input == nullptr || input == INVALID_HANDLE_VALUE) return 0;
  while (got < bytes.size()) {
    const std::size_t left = bytes.size() - got;
    const DWORD chunk = left > 65536 ? 65536 : static_cast<DWORD>(left);
    DWORD read = 0;
    if (!ReadFile(input, bytes.data() + got, chunk, &read, nullptr)) {
      // The writing end of a pipe closed: the end of the input.
      if (GetLastError() == ERROR_BROKEN_PIPE) break;
      return errorCodeFor(static_cast<int>(GetLastError()));
    }
    if (read == 0) break;
    got += read;
  }
  return 0;
}
