#include "app/run_conversion.h"
#include "platform/arguments.h"

int main(int argc, char** argv) {
  startRunTime(argc, argv);
  runConversion();
}
