// Keys in process. By default the script's bytes as the decoder would have handed them over, the
// break after a given number of them, Esc for ever once they run out (as at the end of a script).
// With `sent` keys, the bytes a terminal (or a pipe) sends, read by the shared key reader from a
// timeline of pieces on the driven clock: the Esc delay, the answers' second and the pieces' gaps
// pass without any real wait.
#include <algorithm>
#include <deque>
#include <string>

#include "console/key_input.h"
#include "console/terminal_answers.h"
#include "terminal/key_codes.h"
#include "terminal/key_reader.h"
#include "tests/app/test_platform.h"

namespace {

// A program that keeps reading past the end of its keys would otherwise never return to the
// test: after this many Escs the run is given up as a failure.
constexpr int kReadsPastTheEnd = 10'000;

struct Piece {
  long long atMs;  // on the driven clock
  std::string bytes;
};

KeyReader reader;
std::deque<Piece> timeline;
int readsPastTheEnd = 0;

void schedule(long long atMs, const std::string& bytes) {
  auto at = timeline.begin();
  while (at != timeline.end() && at->atMs <= atMs) ++at;
  timeline.insert(at, {atMs, bytes});
}

int readTimeline(std::uint8_t* into, int room, long long deadlineMs) {
  long long& now = testPlatform().clock.nowMs;
  while (!timeline.empty() && timeline.front().bytes.empty()) timeline.pop_front();
  if (timeline.empty() || (deadlineMs != kNoDeadline && deadlineMs < timeline.front().atMs)) {
    if (deadlineMs == kNoDeadline) return kReadEnded;
    if (deadlineMs > now) now = deadlineMs;
    return kReadTimedOut;
  }
  if (timeline.front().atMs > now) now = timeline.front().atMs;
  int got = 0;
  while (got < room && !timeline.empty() && timeline.front().atMs <= now) {
    std::string& bytes = timeline.front().bytes;
    const int taken = std::min(room - got, static_cast<int>(bytes.size()));
    for (int i = 0; i < taken; ++i)
      into[got++] = static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(i)]);
    bytes.erase(0, static_cast<std::size_t>(taken));
    if (bytes.empty()) timeline.pop_front();
  }
  return got;
}

long long readClock() { return testPlatform().clock.nowMs; }

constexpr KeySource kTimeline = {readTimeline, readClock, nullptr};

bool sent() { return testPlatform().keys.sent; }

}  // namespace

void startKeyInput(bool terminal, int escDelayMs, CharacterSet typed) {
  startKeyReader(reader, terminal, escDelayMs, typed);
  timeline.clear();
  readsPastTheEnd = 0;
  const TestPlatform& platform = testPlatform();
  for (const TimedBytes& piece : platform.keys.typed) {
    schedule(platform.clock.nowMs + piece.atMs, piece.bytes);
  }
}

bool queryCursorPosition(int, int timeoutMs, int& row, int& column,
                         TerminalBackground* background) {
  TestPlatform& platform = testPlatform();
  if (!sent()) {
    row = platform.console.startRow;
    column = 1;
    if (background != nullptr) *background = TerminalBackground::unknown;
    return true;
  }
  ++platform.log.questionsAsked;
  const long long queriedMs = platform.clock.nowMs;
  if (!platform.keys.unanswered) {
    if (platform.keys.answers.empty()) {
      schedule(queriedMs, "\x1b[" + std::to_string(platform.console.startRow) + ";1R");
    }
    for (const TimedBytes& piece : platform.keys.answers) {
      schedule(queriedMs + piece.atMs, piece.bytes);
    }
  }
  return waitForStartAnswers(reader, kTimeline, queriedMs, timeoutMs, queriedMs + kAnswerDeadlineMs,
                             row, column, background);
}

bool takeLateBackground(TerminalBackground& background) {
  return takeKeptBackground(reader.buffer, background);
}

void discardLateAnswers() {
  if (sent()) dropLateAnswers(reader, kTimeline);
}

// Each key of a script is typed when the program waits for one: none is typed ahead. Of sent
// bytes, those whose moment has come are waiting.
bool keyWaiting() {
  if (!sent()) return false;
  if (keysHeld(reader)) return true;
  return !timeline.empty() && timeline.front().atMs <= testPlatform().clock.nowMs;
}

// The break of a script is typed at the key read after the keys before it (waitForKey below):
// output never finds it waiting. Sent bytes are looked through as the terminal's are.
bool breakKeyWaiting() { return sent() && breakKeyAmongWaiting(reader, kTimeline); }

KeyWait waitForKey(std::uint8_t& key) {
  TestPlatform& platform = testPlatform();
  const KeyScript& script = platform.keys;
  int& read = platform.log.keysRead;
  if (script.sent) {
    if (reader.ended && ++readsPastTheEnd > kReadsPastTheEnd) throw ProgramEnded{-1};
    const KeyWait wait = nextKey(reader, kTimeline, key);
    if (wait == KeyWait::key) ++read;
    return wait;
  }
  if (read == script.breakAfter) {
    ++read;
    return KeyWait::breakKey;
  }
  const int given = static_cast<int>(script.keys.size());
  if (read >= given + kReadsPastTheEnd) throw ProgramEnded{-1};
  key =
      read < given ? static_cast<std::uint8_t>(script.keys[static_cast<std::size_t>(read)]) : kEsc;
  ++read;
  return KeyWait::key;
}

void discardTypeAhead() {
  TestPlatform& platform = testPlatform();
  if (platform.keys.sent) {
    // What the terminal holds now goes, as with tcflush; what is typed later comes.
    while (!timeline.empty() && timeline.front().atMs <= platform.clock.nowMs) {
      timeline.pop_front();
    }
    dropTypeAhead(reader);
    return;
  }
  const int given = static_cast<int>(platform.keys.keys.size());
  if (platform.log.keysRead < given) platform.log.keysRead = given;
}

bool keysFromKeyboard() { return !testPlatform().keys.piped; }
