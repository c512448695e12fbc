// Reading keys from the page's terminal. It sends what a terminal sends (UTF-8, escape
// sequences, CR for Enter), so its bytes go through the shared key reader (key_reader.h) as a
// POSIX terminal's do, with the same Esc delay and the terminal's answers taken out of them.
// The page takes Ctrl-C out of the keys as the break: a wait for a key ends when it comes, and
// the console takes the mark.
#include <string_view>

#include "console/key_input.h"
#include "console/terminal_answers.h"
#include "console/web_page.h"
#include "process/clock.h"
#include "terminal/key_reader.h"
#include "terminal/terminal_input.h"

namespace {

KeyReader reader;
// A break ends only the wait for a key; the start's wait and the end's are short and go on to
// their deadlines (the page hands over no keys while the break waits).
bool breakEndsWait = false;

int takeFromPage(std::uint8_t* into, int room, long long deadlineMs) {
  int timeoutMs = -1;
  if (deadlineMs != kNoDeadline) {
    const long long left = deadlineMs - monotonicMilliseconds();
    timeoutMs = left > 0 ? static_cast<int>(left) : 0;
  }
  const int got = pageTakeKeys(into, room, timeoutMs);
  if (got < 0) return breakEndsWait ? kReadInterrupted : kReadTimedOut;
  return got;
}

constexpr KeySource kPage = {takeFromPage, monotonicMilliseconds, nullptr};

}  // namespace

void startKeyInput(bool, int escDelayMs, CharacterSet typed) {
  startKeyReader(reader, true, escDelayMs, typed);
}

bool queryCursorPosition(int, int timeoutMs, int& row, int& column,
                         TerminalBackground* background) {
  const std::string_view query = startQuestion(background != nullptr);
  if (background != nullptr) *background = TerminalBackground::unknown;
  pageWrite(query.data(), query.size());
  const long long queriedMs = monotonicMilliseconds();
  return waitForStartAnswers(reader, kPage, queriedMs, timeoutMs, queriedMs + kAnswerDeadlineMs,
                             row, column, background);
}

bool takeLateBackground(TerminalBackground& background) {
  return takeKeptBackground(reader.buffer, background);
}

void discardLateAnswers() {
  // What came of an answer that did not come whole goes with the run.
  if (dropLateAnswers(reader, kPage)) pageDiscardKeys();
}

KeyWait waitForKey(std::uint8_t& key) {
  breakEndsWait = true;
  const KeyWait wait = nextKey(reader, kPage, key);
  breakEndsWait = false;
  return wait;
}

bool keyWaiting() {
  // A break waiting counts too: the key read acts on it first.
  return keysHeld(reader) || pageKeysWaiting();
}

// The page takes Ctrl-C out of the keys as a mark, which takeBreakMark looks at itself.
bool breakKeyWaiting() { return false; }

void discardTypeAhead() {
  pageDiscardKeys();
  dropTypeAhead(reader);
}

// The page's keys are typed into its terminal, always by a person.
bool keysFromKeyboard() { return true; }
