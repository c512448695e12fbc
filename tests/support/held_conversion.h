// A conversion that stays in its middle while a test looks at it: a preloaded stand-in for a
// slow disk holds every write of the new target back by a millisecond for as long as the hold
// file exists. On a fast machine a whole conversion of a large userbase takes less time than a
// test's look at the screen; held, it cannot end before the test lets it go on.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_files.h"

#ifndef FAILING_SYNC_PATH
#error "the tests that hold a conversion need the path of the preloaded stand-in"
#endif

class HeldConversion {
 public:
  explicit HeldConversion(std::string holdFile) : hold_(std::move(holdFile)) {
    writeFile(hold_, "");
  }
  ~HeldConversion() { release(); }
  HeldConversion(const HeldConversion&) = delete;
  HeldConversion& operator=(const HeldConversion&) = delete;

  // The environment that loads the stand-in into the converter. The address sanitizer, when
  // built in, must not insist on being the first library loaded.
  std::vector<std::pair<std::string, std::string>> environment() const {
    return {{"LD_PRELOAD", FAILING_SYNC_PATH},
            {"ASAN_OPTIONS", "verify_asan_link_order=0"},
            {"QLM_FAIL_PATH", ".qlmtovel-??????"},
            {"QLM_SLOW_WHILE", hold_}};
  }
  // The disk is fast again: the conversion runs to its end at full speed.
  void release() { std::remove(hold_.c_str()); }

 private:
  std::string hold_;
};
