// The console's control events while the ending signals are held: Windows hands each event to
// the handlers on a thread of its own, and the holding handler keeps it there until the release.
// The program's own handler here counts the events and keeps the process alive.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>

#include "process/held_signals.h"

namespace {

constexpr DWORD kBoundMs = 30000;

std::atomic<int> ctrlCs{0};
HANDLE arrived = nullptr;  // set by every event that reaches the program's handler

BOOL WINAPI countCtrlC(DWORD type) {
  if (type == CTRL_C_EVENT) ++ctrlCs;
  SetEvent(arrived);
  return TRUE;
}

class HeldSignalsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A console of its own, whose process group is this process alone, so that a Ctrl-C
    // raised on it comes here only (and the tests may run with no console at all).
    FreeConsole();
    ASSERT_TRUE(AllocConsole()) << GetLastError();
    arrived = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ASSERT_NE(arrived, nullptr);
    ASSERT_TRUE(SetConsoleCtrlHandler(countCtrlC, TRUE));
    ctrlCs = 0;
  }
  void TearDown() override {
    releaseEndingSignals();
    SetConsoleCtrlHandler(countCtrlC, FALSE);
    CloseHandle(arrived);
  }
};

TEST_F(HeldSignalsTest, AnEventWhileHeldComesAtTheRelease) {
  // Not held: the event comes.
  ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << GetLastError();
  ASSERT_EQ(WaitForSingleObject(arrived, kBoundMs), WAIT_OBJECT_0) << "the Ctrl-C never came";
  ASSERT_EQ(ctrlCs, 1);

  holdEndingSignals();
  holdEndingSignals();  // held already: nothing more
  ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << GetLastError();
  // A Ctrl-C that came through while held would be here well within this time; one that comes
  // later is still caught by the count below, which stays 1 until the release.
  EXPECT_EQ(WaitForSingleObject(arrived, 1000), static_cast<DWORD>(WAIT_TIMEOUT))
      << "the Ctrl-C came while held";
  EXPECT_EQ(ctrlCs, 1);
  releaseEndingSignals();
  ASSERT_EQ(WaitForSingleObject(arrived, kBoundMs), WAIT_OBJECT_0)
      << "the held Ctrl-C never came after the release";
  EXPECT_EQ(ctrlCs, 2);

  // Released, the hold is gone: a further event comes at once, and a second release is nothing.
  releaseEndingSignals();
  ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << GetLastError();
  ASSERT_EQ(WaitForSingleObject(arrived, kBoundMs), WAIT_OBJECT_0) << "the third Ctrl-C never came";
  EXPECT_EQ(ctrlCs, 3);
}

}  // namespace
