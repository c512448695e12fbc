// A page has no standard input but its keyboard: the page takes an ACP map from its own field.
#include "files/standard_input.h"

bool standardInputIsTerminal() { return true; }

std::uint16_t readStandardInput(std::span<std::uint8_t>, std::size_t& got) {
  got = 0;
  return 0;
}
