/*
 * Gathers short POSIX reads of standard input into one block.
 */
#include "files/standard_input.h"

#include <unistd.h>

#include <cerrno>

#include "process/error_codes.h"

bool standardInputIsTerminal() { return isatty(STDIN_FILENO) == 1; }

std::uint16_t readStandardInput(std::span<std::uint8_t> bytes, std::size_t& got) {
  got = 0;
  while (got < bytes.size()) {
    const ssize_t n = read(STDIN_FILENO, bytes.data() + got, bytes.size() - got);
    // A signal came before any byte did: read again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errorCodeFor(errno);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  // A full buffer ends here too, so input may remain.
  return 0;
}
