// Standard input in process: the test's bytes, or the terminal when it gives none.
#include <algorithm>

#include "files/standard_input.h"
#include "tests/app/test_platform.h"

bool standardInputIsTerminal() { return !testPlatform().files.standardInput.has_value(); }

std::uint16_t readStandardInput(std::span<std::uint8_t> bytes, std::size_t& got) {
  const std::optional<std::string>& input = testPlatform().files.standardInput;
  got = input ? std::min(bytes.size(), input->size()) : 0;
  if (got > 0) std::copy_n(input->data(), got, bytes.data());
  return 0;
}
