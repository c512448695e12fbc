// Windows takes device names in every folder: a target named NUL, CON or COM1 is the device,
// never a file, and is refused as no regular file, without being opened.
#include <gtest/gtest.h>

#include <string>

#include "files/record_file.h"
#include "files/target_file.h"
#include "process/error_codes.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(DeviceNamesTest, ADeviceIsNoRegularFile) {
  TempDir dir;
  for (const std::string name : {"NUL", "nul", "CON", "COM1", "LPT1", "AUX", "PRN"}) {
    for (const std::string& path : {name, dir.file(name)}) {
      RecordFile file = {};
      EXPECT_EQ(createRecordFile(file, path, 4), kAccessDenied) << path;
      EXPECT_EQ(openRecordFile(file, path, 4), kAccessDenied) << path;
      EXPECT_EQ(file.handle, 0u) << path;
    }
  }
}

}  // namespace
