// The records move in blocks, and nothing of it shows: a userbase of several blocks and a
// piece of one converts byte for byte as the records would one by one (defaultConversion: one
// target record carried from each to the next, so the bytes a conversion leaves alone stay those of
// the record before, across a block's end too).
#include <gtest/gtest.h>

#include <string>

#include "app/record_blocks.h"
#include "tests/app/program_run.h"
#include "tests/support/user_records.h"

namespace {

const ConsoleSetup kPlain = {.terminal = false};

TEST(BlocksTest, BlocksConvertAsTheRecordsWouldOneByOne) {
  static const std::size_t counts[] = {
      1, kBlockRecords - 1, kBlockRecords, kBlockRecords + 1, 2 * kBlockRecords + 7,
  };
  for (const std::size_t count : counts) {
    const std::string userbase = madeUpUserbase(/*seed=*/21, count);
    MemoryFileSystem files;
    files.put("users.qlm", userbase);
    const ProgramRun run = runProgram(files, {"users.qlm", "USERS.DAT"}, {.keys = "\r\r "}, kPlain);
    ASSERT_EQ(run.status, 0) << count << " records\n" << run.sent;
    EXPECT_TRUE(files.bytes("USERS.DAT") == defaultConversion(userbase)) << count << " records";
    // The last name shown is the last record's.
    const std::string last = "User " + std::to_string(count - 1);
    EXPECT_NE(run.sent.find("converting :" + last), std::string::npos) << count << "\n" << run.sent;
  }
}

}  // namespace
