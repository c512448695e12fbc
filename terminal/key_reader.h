// The waits of a key input that reads bytes, written once: for the next key, for the start's
// answers, for the answers still owed at the end. A terminal's bytes (POSIX, the page's terminal)
// go through the key decoder with its Esc delay and the terminal's answers taken out; a file's
// or a pipe's (a script) through the piped keys, as a keyboard's. Each platform gives only its
// source: how to wait for bytes and read them, and the time on its clock.
#pragma once

#include <cstdint>

#include "terminal/character_set.h"
#include "terminal/key_wait.h"
#include "terminal/line_ends.h"
#include "terminal/piped_keys.h"
#include "terminal/terminal_input.h"

inline constexpr long long kNoDeadline = -1;

// What a source's read gives besides a number of bytes.
inline constexpr int kReadTimedOut = 0;      // the deadline came first (or nothing could be read)
inline constexpr int kReadInterrupted = -1;  // a signal, or a break, came while waiting
inline constexpr int kReadEnded = -2;        // the end of input, a hang-up, an unreadable input

struct KeySource {
  // Waits until bytes can be read or the clock reaches `deadlineMs` (kNoDeadline: without end;
  // one already past: only a look), then reads up to `room` bytes into `into`: how many, or one
  // of the kRead values.
  int (*read)(std::uint8_t* into, int room, long long deadlineMs);
  long long (*now)();  // the clock, in milliseconds
  // The position report is owed until `deadlineMs`, or no longer (`owed` false), for a handler
  // that ends the process meanwhile; nullptr: nobody to tell.
  void (*answerOwed)(bool owed, long long deadlineMs);
};

// Zero, then startKeyReader, is the state before the first read.
struct KeyReader {
  bool terminal;  // a terminal's bytes; otherwise a file's or a pipe's
  int escDelayMs;
  bool ended;            // no more input will come
  LineEndFold lineEnds;  // of a terminal's bytes
  PipedKeys piped;       // of a file's or a pipe's bytes
  TerminalInput buffer;  // the bytes read and the keys decoded, and the answers owed
  long long rawReadMs;   // when the bytes in `buffer.raw` were read (the last read)
  long long heldByteMs;  // when the last byte that the decoder holds was read
};

void startKeyReader(KeyReader& reader, bool terminal, int escDelayMs, CharacterSet typed);

// Waits for the next key byte. After an ESC the wait for more is the Esc delay, and a pause ends
// it (a lone Esc is 27); while the decoder may hold the start of an answer, the answers' deadline
// (see keyDecoderAwaitsAnswer), but a byte that comes more than the Esc delay after what is held
// belongs to it only where it continues an answer: otherwise what is held ends as at a pause
// (the Esc is an Esc) and the byte is a key of its own. At the end of input every call gives Esc.
KeyWait nextKey(KeyReader& reader, const KeySource& source, std::uint8_t& key);

// The start's question has gone out at `queriedMs`: its answers may come until `answersDeadlineMs`,
// and the start waits for them up to `timeoutMs` after the question, keeping the keys typed
// meanwhile. True, with `row` and `column`, when the position report came in time; `background`
// (when asked for) says what the colour answer said, unknown without one.
bool waitForStartAnswers(KeyReader& reader, const KeySource& source, long long queriedMs,
                         int timeoutMs, long long answersDeadlineMs, int& row, int& column,
                         TerminalBackground* background);

// Reads and drops input while an answer is still owed, up to the answers' deadline, so that it
// never reaches the program that reads the terminal next. True when the position report was owed
// when this began: the caller then drops whatever of it the terminal still holds.
bool dropLateAnswers(KeyReader& reader, const KeySource& source);

// True when keys are there to be taken at once without reading: decoded or read and not yet
// taken, or the end of input.
bool keysHeld(const KeyReader& reader);

// Reads what is waiting (without waiting) and says whether Ctrl-C came among it; the bytes stay
// for the key reads. False from a file or a pipe.
bool breakKeyAmongWaiting(KeyReader& reader, const KeySource& source);

// Forgets the keys typed ahead; answers still owed stay owed.
void dropTypeAhead(KeyReader& reader);
