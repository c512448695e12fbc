// The console when its input or output is no terminal: plain text to files and pipes, keys
// as the input's bytes, the end of input as Esc, and output failures as run-time stops.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "process/error_codes.h"
#include "tests/support/child_process.h"
#include "tests/support/test_files.h"

namespace {

const std::string kProbe = std::string(PROBES_DIR) + "/console_probe";

PipedOptions probe(std::vector<std::string> arguments, std::string input = "") {
  PipedOptions options;
  options.arguments = std::move(arguments);
  options.input = std::move(input);
  return options;
}

TEST(ConsolePlainTest, OutputToAPipeIsThePlainTextOfTheRows) {
  const PipedRun run = runPiped(kProbe, probe({"color", "9", "write", "a\\x1b[31mb\\x07\\x9b",
                                               "line", "write", "Prompt: ", "key", "line", "write",
                                               "x\\x01", "move", "20", "24", "number", "7", "3"},
                                              "y"));
  EXPECT_EQ(run.status, 0) << run.errors;
  // The move to another row completes the row; the number stands at column 20 of the next.
  EXPECT_EQ(run.output,
            "a\u2190[31mb\u00A2\nPrompt: <121>\nx\u263A\n" + std::string(19 + 2, ' ') + "7");
  EXPECT_EQ(run.output.find('\x1b'), std::string::npos);
  EXPECT_EQ(run.output.find('\a'), std::string::npos);
}

TEST(ConsolePlainTest, KeysFromAPipeAreAKeyboardsAndItsEndIsEsc) {
  static const struct {
    const char* label;
    std::string input;
    bool closeInput;
    int keys;
    std::string shown;
  } cases[] = {
      // No escape sequences, a UTF-8 character as its code page 437 byte, DEL as Backspace.
      {"keys as typed, then Esc at the end", "\x1b[A\xc3\xa9\x7f\r", false, 8,
       "<27><91><65><130><8><13><27><27>"},
      {"empty input", "", false, 3, "<27><27><27>"},
      {"closed input", "", true, 2, "<27><27>"},
  };
  for (const auto& c : cases) {
    PipedOptions options = probe({"keys", std::to_string(c.keys)}, c.input);
    options.closeInput = c.closeInput;
    const PipedRun run = runPiped(kProbe, options);
    EXPECT_EQ(run.status, 0) << c.label;
    EXPECT_EQ(run.output, c.shown) << c.label;
  }
}

TEST(ConsolePlainTest, AFileGetsTheSameText) {
  TempDir dir;
  const std::string output = dir.file("out.txt");
  const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_GE(nothing, 0);
  const pid_t child =
      startChild(kProbe, {.arguments = {"write", "row one   ", "line", "write", "two", "key"},
                          .input = nothing,
                          .output = fd});
  close(fd);
  close(nothing);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(readFile(output), "row one\ntwo<27>");
}

// Runs the probe with its standard output going to `outputFd` (closed when -1) and the
// default action for SIGPIPE, as a shell would start it; returns the wait status.
int runWithOutput(const std::vector<std::string>& arguments, int outputFd) {
  const int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const pid_t child = startChild(kProbe, {.arguments = arguments,
                                          .input = nothing,
                                          .output = outputFd >= 0 ? outputFd : kClosedStream});
  close(nothing);
  int status = 0;
  for (int waited = 0; waited < 10000; waited += 10) {
    if (waitpid(child, &status, WNOHANG) == child) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(child, SIGKILL);
  waitpid(child, &status, 0);
  ADD_FAILURE() << "the probe did not end";
  return status;
}

TEST(ConsolePlainTest, WriteToAClosedPipeIsARunTimeStopNotASignal) {
  static const struct {
    const char* label;
    std::vector<std::string> arguments;
  } cases[] = {
      {"flushed before a key read", {"write", "hello", "key"}},
      // Rows completed one after the other; a row only rewritten would never go out.
      {"flushed while busy writing", {"spin", "working\\x0d\\x0a"}},
  };
  for (const auto& c : cases) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    close(pipeFds[0]);  // nobody reads
    const int status = runWithOutput(c.arguments, pipeFds[1]);
    close(pipeFds[1]);
    ASSERT_TRUE(WIFEXITED(status))
        << c.label << ": ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), errorCodeFor(EPIPE) & 0xFF) << c.label;
  }
}

TEST(ConsolePlainTest, ClosedStandardOutputStopsAtTheFirstWrite) {
  const int status = runWithOutput({"write", "hello", "exit", "0"}, -1);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kInvalidHandle);
}

}  // namespace
