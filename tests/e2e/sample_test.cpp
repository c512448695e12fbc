// The bundled sample userbase is what the generator makes, and it converts.
#include <gtest/gtest.h>

#include "tests/support/test_files.h"

namespace {

// Both tests run the real programs through pipes and judge the files they leave in a temporary
// directory, so a change in the generator's output needs a new bundled sample with it.
TEST(SampleTest, TheGeneratorMakesTheBundledSample) {
  TempDir dir;
  PipedRun made = runPiped(MAKE_USERBASE_PATH, {.arguments = {"6", dir.file("users.qlm")}});
  ASSERT_EQ(made.status, 0) << made.errors;
  const std::string bundled = readFile(std::string(SOURCE_DIR) + "/sample/users.qlm");
  EXPECT_EQ(bundled.size(), 6 * kSourceBytes);
  EXPECT_TRUE(readFile(dir.file("users.qlm")) == bundled);
}

TEST(SampleTest, TheSampleConverts) {
  TempDir dir;
  // Two Returns take the defaults of the two questions, and the space starts the conversion.
  PipedRun run =
      runPiped(QLMTOVEL_PATH,
               {.arguments = {std::string(SOURCE_DIR) + "/sample/users.qlm", dir.file("USERS.DAT")},
                .input = "\r\r "});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("converted :  6 users"), std::string::npos) << run.output;
  EXPECT_EQ(readFile(dir.file("USERS.DAT")).size(), 6 * kTargetBytes);
}

}  // namespace
