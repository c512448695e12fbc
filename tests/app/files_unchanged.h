// Whether a run left every file of the in-memory file system the very one it was: no file made
// or gone, and each with its bytes, identity and time of the last change.
#pragma once

#include <gtest/gtest.h>

#include "tests/app/test_platform.h"

inline ::testing::AssertionResult filesUnchanged(const MemoryFileSystem& before,
                                                 const MemoryFileSystem& after) {
  if (after.files.size() != before.files.size()) {
    return ::testing::AssertionFailure()
           << before.files.size() << " files before, " << after.files.size() << " after";
  }
  for (const auto& [path, was] : before.files) {
    const auto now = after.files.find(path);
    if (now == after.files.end()) return ::testing::AssertionFailure() << path << " is gone";
    if (now->second.bytes != was.bytes || now->second.identity != was.identity ||
        now->second.modified != was.modified) {
      return ::testing::AssertionFailure() << path << " was changed";
    }
  }
  return ::testing::AssertionSuccess();
}
