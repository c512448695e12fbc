// The command line as the platform hands it over.
#include "platform/arguments.h"

#include "platform/utf8_to_cp437.h"

namespace {
int storedCount;
char** storedArguments;
}  // namespace

void keepArguments(int argc, char** argv) {
  storedCount = argc > 0 ? argc - 1 : 0;
  storedArguments = argv;
}

int argumentCount() { return storedCount; }

std::string_view argument(int n) {
  if (n < 1 || n > storedCount || storedArguments == nullptr) return {};
  return storedArguments[n];
}

std::string shownArgument(int n) { return cp437FromUtf8(argument(n)); }
