#include "terminal/key_reader.h"

#include <cstddef>
#include <cstring>

#include "terminal/key_codes.h"

namespace {

// Reads into the room after the bytes not decoded yet; what the source's read gives.
int readMore(KeyReader& reader, const KeySource& source, long long deadlineMs) {
  TerminalInput& buffer = reader.buffer;
  const int room = makeRoom(buffer);
  if (room == 0) return kReadTimedOut;
  const int got = source.read(buffer.raw + buffer.rawEnd, room, deadlineMs);
  if (got > 0) {
    buffer.rawEnd += got;
    reader.rawReadMs = source.now();
  }
  if (got == kReadEnded) reader.ended = true;
  return got;
}

void tellAnswerOwed(const KeySource& source, bool owed, long long deadlineMs) {
  if (source.answerOwed != nullptr) source.answerOwed(owed, deadlineMs);
}

// Past the answers' deadline nothing more is expected: what has the form of a report is a key
// again, and the end of the program waits for nothing.
void closeAnswerWindowWhenDue(KeyReader& reader, const KeySource& source) {
  if (closeAnswerWindowWhenDue(reader.buffer, source.now())) tellAnswerOwed(source, false, 0);
}

void decodeTerminalByte(KeyReader& reader, const KeySource& source, std::uint8_t byte) {
  closeAnswerWindowWhenDue(reader, source);
  if (decodeOne(reader.buffer, byte, source.now())) tellAnswerOwed(source, false, 0);
  reader.heldByteMs = reader.rawReadMs;
}

// What the decoder holds waits for an answer's rest, and `byte` came more than the Esc delay
// after it without continuing an answer: typed, not sent by the terminal.
bool typedAfterHeld(KeyReader& reader, const KeySource& source, std::uint8_t byte) {
  const KeyDecoder& decoder = reader.buffer.decoder;
  if (!keyDecoderPending(decoder)) return false;
  closeAnswerWindowWhenDue(reader, source);
  return keyDecoderAwaitsAnswer(decoder) &&
         reader.rawReadMs - reader.heldByteMs > reader.escDelayMs &&
         !keyDecoderContinuesAnswer(decoder, byte);
}

void takeKeys(TerminalInput& buffer, const KeyBytes& keys) {
  buffer.keys = keys;
  buffer.keyStart = 0;
}

bool pending(const KeyReader& reader) {
  if (!reader.terminal) return false;  // a pipe's half character waits for its rest
  return keyDecoderPending(reader.buffer.decoder);
}

// The input has ended: what is held is dropped, or given as the keys it makes (a lone Esc).
void endHeldKeys(KeyReader& reader) {
  KeyBytes out = {};
  if (reader.terminal) {
    decodeKeyEnd(reader.buffer.decoder, out);
  } else {
    endPipedKeys(reader.piped);
  }
  takeKeys(reader.buffer, out);
}

bool hasBreak(const TerminalInput& buffer, int from) {
  return std::memchr(buffer.raw + from, kCtrlC, static_cast<std::size_t>(buffer.rawEnd - from)) !=
         nullptr;
}

}  // namespace

void startKeyReader(KeyReader& reader, bool terminal, int escDelayMs, CharacterSet typed) {
  reader = {};
  reader.terminal = terminal;
  reader.escDelayMs = escDelayMs;
  reader.piped.characterSet = typed;
  reader.buffer.decoder.characterSet = typed;
}

KeyWait nextKey(KeyReader& reader, const KeySource& source, std::uint8_t& key) {
  TerminalInput& buffer = reader.buffer;
  for (;;) {
    if (buffer.keyStart < buffer.keys.count) {
      key = buffer.keys.bytes[buffer.keyStart++];
      return KeyWait::key;
    }
    if (buffer.rawStart < buffer.rawEnd) {
      std::uint8_t byte = buffer.raw[buffer.rawStart++];
      if (!reader.terminal) {
        KeyBytes out = {};
        decodePipedByte(reader.piped, byte, out);
        takeKeys(buffer, out);
        continue;
      }
      if (byte == kCtrlC) return KeyWait::breakKey;
      if (typedAfterHeld(reader, source, byte)) {
        // The held bytes end as at a pause; the byte is decoded again after their keys.
        --buffer.rawStart;
        KeyBytes out = {};
        decodeKeyPause(buffer.decoder, out);
        takeKeys(buffer, out);
        continue;
      }
      if (foldLineEnd(reader.lineEnds, byte)) decodeTerminalByte(reader, source, byte);
      continue;
    }
    if (reader.ended) {
      if (pending(reader) || reader.piped.scanCodeNext || reader.piped.utf8.remaining > 0) {
        endHeldKeys(reader);
        continue;
      }
      key = kEsc;
      return KeyWait::key;
    }
    long long deadline = kNoDeadline;
    if (pending(reader)) {
      closeAnswerWindowWhenDue(reader, source);
      // The rest of an answer may come until its deadline (the colour answer's string, once the
      // answers' second is over, until its end); the rest of a key within the Esc delay.
      if (!keyDecoderAwaitsAnswer(buffer.decoder)) {
        deadline = source.now() + reader.escDelayMs;
      } else if (buffer.decoder.answersExpected) {
        deadline = buffer.answersDeadlineMs;
      }
    }
    const int before = buffer.rawEnd - buffer.rawStart;  // where the new bytes start once moved
    const int got = readMore(reader, source, deadline);
    if (got == kReadInterrupted) return KeyWait::interrupted;
    if (got == kReadEnded) continue;
    if (got == kReadTimedOut) {
      if (deadline == kNoDeadline) continue;
      closeAnswerWindowWhenDue(reader, source);
      if (!keyDecoderAwaitsAnswer(buffer.decoder)) {
        KeyBytes out = {};
        decodeKeyPause(buffer.decoder, out);
        takeKeys(buffer, out);
      }
      continue;
    }
    if (!reader.terminal) continue;
    // As the terminal driver does with ISIG on, a break drops the keys that came with it,
    // those before it in the same read included: what was typed ahead is discarded.
    if (hasBreak(buffer, before)) return KeyWait::breakKey;
    // The background colour, later than the start waited for: out of the keys, for the console
    // (which paints the PC's black behind the text when it says light).
    if (takeLateBackgroundAnswer(buffer)) return KeyWait::interrupted;
  }
}

bool waitForStartAnswers(KeyReader& reader, const KeySource& source, long long queriedMs,
                         int timeoutMs, long long answersDeadlineMs, int& row, int& column,
                         TerminalBackground* background) {
  TerminalInput& buffer = reader.buffer;
  if (background != nullptr) *background = TerminalBackground::unknown;
  expectAnswers(buffer, answersDeadlineMs);
  tellAnswerOwed(source, true, answersDeadlineMs);
  const long long deadline = queriedMs + timeoutMs;
  bool colorTaken = false;
  PositionReport report = {};
  // Everything read meanwhile stays in the raw buffer: keys typed before the report came.
  while (!reader.ended && buffer.rawEnd < static_cast<int>(sizeof buffer.raw)) {
    const int got = readMore(reader, source, deadline);
    if (got == kReadInterrupted) continue;
    if (got <= 0) break;
    if (takeStartAnswers(buffer, background, colorTaken, report)) break;
  }
  if (!endStartWait(buffer, background != nullptr, colorTaken, report, row, column)) return false;
  tellAnswerOwed(source, false, 0);
  return true;
}

bool dropLateAnswers(KeyReader& reader, const KeySource& source) {
  TerminalInput& buffer = reader.buffer;
  if (!reader.terminal) return false;
  const bool owed = buffer.decoder.positionReportOwed;
  while (buffer.decoder.positionReportOwed || keyDecoderAwaitsAnswer(buffer.decoder)) {
    if (buffer.rawStart < buffer.rawEnd) {
      decodeTerminalByte(reader, source, buffer.raw[buffer.rawStart++]);
      continue;
    }
    closeAnswerWindowWhenDue(reader, source);
    if (reader.ended || !buffer.decoder.answersExpected) break;
    const int got = readMore(reader, source, buffer.answersDeadlineMs);
    if (got == kReadInterrupted) continue;
    if (got <= 0) break;
  }
  buffer.decoder.answersExpected = false;
  buffer.decoder.positionReportOwed = false;
  tellAnswerOwed(source, false, 0);
  return owed;
}

bool keysHeld(const KeyReader& reader) {
  const TerminalInput& buffer = reader.buffer;
  return buffer.keyStart < buffer.keys.count || buffer.rawStart < buffer.rawEnd || reader.ended;
}

bool breakKeyAmongWaiting(KeyReader& reader, const KeySource& source) {
  if (!reader.terminal || reader.ended) return false;
  const int before = reader.buffer.rawEnd - reader.buffer.rawStart;
  if (readMore(reader, source, source.now()) <= 0) return false;
  // A late colour answer among it is taken for the console here too: during a conversion no
  // key read comes to take it.
  takeLateBackgroundAnswer(reader.buffer);
  return hasBreak(reader.buffer, before);
}

void dropTypeAhead(KeyReader& reader) {
  dropTypedKeys(reader.buffer);
  const CharacterSet typed = reader.piped.characterSet;
  reader.piped = {};
  reader.piped.characterSet = typed;
  reader.lineEnds = {};
}
