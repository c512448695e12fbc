// The command line as the platform hands it over.
#include "process/arguments.h"

namespace {
int storedCount;
char** storedArguments;
int optionCount;  // leading arguments taken as options, left out from then on
}  // namespace

void keepArguments(int argc, char** argv) {
  storedCount = argc > 0 ? argc - 1 : 0;
  storedArguments = argv;
  optionCount = 0;
}

void leaveOutOptions(int count) {
  if (count > 0) optionCount += count < argumentCount() ? count : argumentCount();
}

int argumentCount() { return storedCount - optionCount; }

std::string_view argument(int n) {
  if (n < 1 || n > argumentCount() || storedArguments == nullptr) return {};
  return storedArguments[optionCount + n];
}
