// Keys in process: the script's bytes as the decoder would have handed them over, the break
// after a given number of them, Esc for ever once they run out (as at the end of a script).
#include "platform/key_input.h"
#include "platform/terminal/key_codes.h"
#include "platform/terminal_answers.h"
#include "tests/app/test_platform.h"

namespace {

// A program that keeps reading past the end of its keys would otherwise never return to the
// test: after this many Escs the run is given up as a failure.
constexpr int kReadsPastTheEnd = 10'000;

}  // namespace

void startKeyInput(bool, int, CharacterSet) {}

bool queryCursorPosition(int, int, int& row, int& column, TerminalBackground* background) {
  row = testPlatform().console.startRow;
  column = 1;
  if (background != nullptr) *background = TerminalBackground::unknown;
  return true;
}

// The terminal answers the question at once: nothing is ever owed.
void discardLateAnswers() {}

// Each key of the script is typed when the program waits for one: none is typed ahead.
bool keyWaiting() { return false; }

// The break is typed at the key read after the keys before it (waitForKey below): output never
// finds it waiting.
bool breakKeyWaiting() { return false; }

KeyWait waitForKey(std::uint8_t& key) {
  TestPlatform& platform = testPlatform();
  const KeyScript& script = platform.keys;
  int& read = platform.log.keysRead;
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
  const int given = static_cast<int>(platform.keys.keys.size());
  if (platform.log.keysRead < given) platform.log.keysRead = given;
}
