/*
 * Hands every caller the same stage, which outlives each run.
 */
#include "tests/app/test_platform.h"

TestPlatform& testPlatform() {
  // Built at the first call, whatever the files' initialization order.
  static TestPlatform platform;
  return platform;
}
