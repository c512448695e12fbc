// The harness itself, on a shell that writes known sequences: what the tests read from it must
// be what a terminal shows.
#include "tests/support/pty_session.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

// The script goes to the shell as one -c argument, and options not set here keep their defaults.
PtyOptions shell(const char* script) {
  PtyOptions options;
  options.arguments = {"-c", script};
  return options;
}

TEST(PtySessionTest, RendersWhatTheProgramWrites) {
  PtySession session("/bin/sh",
                     shell("printf 'plain\\n\\033[31mred\\033[0m \\033[5;94mblue\\033[0m\\a'; "
                           "exit 3"));
  EXPECT_EQ(session.waitForExit(), 3);
  EXPECT_EQ(session.row(1), "plain");
  EXPECT_EQ(session.row(2), "red blue");
  EXPECT_EQ(session.screen(), "plain\nred blue");
  EXPECT_EQ(session.foreground(1, 1), -1);
  EXPECT_EQ(session.foreground(2, 1), 1);
  // Colours are palette indexes: SGR 31 gives 31 - 30 = 1, and bright 94 gives 94 - 90 + 8 = 12.
  // Column 5 is the "b", after the four cells of "red ".
  EXPECT_EQ(session.foreground(2, 5), 12);
  EXPECT_TRUE(session.blink(2, 5));
  EXPECT_FALSE(session.blink(2, 1));
  EXPECT_EQ(session.bells(), 1);
  // Positions count from 1, so eight cells of text leave the cursor in column 9; the bell doesn't
  // move it.
  EXPECT_EQ(session.cursor(), std::make_pair(2, 9));
}

TEST(PtySessionTest, StartRowWindowSizeAndAnswers) {
  PtyOptions options = shell("stty size; printf 'x'");
  options.rows = 12;
  options.columns = 50;
  options.startRow = 7;
  PtySession session("/bin/sh", options);
  EXPECT_EQ(session.waitForExit(), 0);
  // stty prints rows before columns, and startRow places this first output on row 7.
  EXPECT_EQ(session.row(7), "12 50");
  EXPECT_EQ(session.row(8), "x");
}

TEST(PtySessionTest, TypedKeysReachTheProgram) {
  PtySession session("/bin/sh", shell("read line; echo \"got $line\""));
  session.send("abc\r");
  // Terminal echo alone could show "abc"; the "got " prefix proves that read received the line.
  EXPECT_TRUE(session.waitForText("got abc"));
  EXPECT_EQ(session.waitForExit(), 0);
}

TEST(PtySessionTest, ExitStatusOfASignalAndTimeout) {
  {
    PtySession session("/bin/sh", shell("kill -TERM $$"));
    // A death by signal is reported the way shells do it: SIGTERM is 15, so 143.
    EXPECT_EQ(session.waitForExit(), 128 + SIGTERM);
  }
  {
    PtySession session("/bin/sh", shell("sleep 5"));
    // -1 means the wait ran out with the child still running.
    EXPECT_EQ(session.waitForExit(200), -1);
    EXPECT_FALSE(session.waitForText("never", 100));
  }  // the destructor ends the child
  {
    PtySession session("/nonexistent/program");
    EXPECT_EQ(session.waitForExit(), 127);
  }
}

}  // namespace
