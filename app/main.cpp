#include "app/run_conversion.h"
#include "platform/run_time.h"

int main(int argc, char** argv) {
  startRunTime(argc, argv);
  runConversion();
}
