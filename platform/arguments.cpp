// The command line as the platform hands it over.
#include "platform/arguments.h"

#include "platform/console.h"

namespace {
int storedCount;
char** storedArguments;
}  // namespace

void startRunTime(int argc, char** argv) {
  storedCount = argc > 0 ? argc - 1 : 0;
  storedArguments = argv;
  startConsole();
}

int argumentCount() { return storedCount; }

std::string_view argument(int n) {
  if (n < 1 || n > storedCount || storedArguments == nullptr) return {};
  return storedArguments[n];
}
