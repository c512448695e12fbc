// Keys from standard input, one byte at a time: a terminal's bytes decoded into PC key bytes,
// and a file's or a pipe's (a script's) read as a keyboard's: in the locale's character set, as
// typed bytes are (a UTF-8 character is one key, 0x7F and 0x08 are Backspace, what a keyboard's
// would be refused is refused), without escape sequences (Esc is Esc at once). The end of input
// reads as Esc on every call from then on, so a script that runs out of answers never starts
// anything.
//
// A line end is Enter (13) from either: LF alone (a terminal's Enter typed before raw mode,
// which the driver turned into LF; a script's line end) and CR LF each count as one Enter. On
// a terminal byte 3 (Ctrl-C) is the break even when the terminal's ISIG is off; from a pipe it
// is a byte like any other. From a file or a pipe a NUL byte and the byte after it are one
// extended key, as a keyboard gives it: the byte after it is taken as it stands.
#pragma once

#include <cstdint>

#include "terminal/character_set.h"
#include "terminal/key_wait.h"

// `terminal`: decode what a terminal sends for keys; `escDelayMs`: how long a lone Esc waits
// for the rest of a sequence; `typed`: the character set of the bytes typed.
void startKeyInput(bool terminal, int escDelayMs, CharacterSet typed = CharacterSet::utf8);

// When an answer to a question to the terminal (terminal_answers.h) is still owed, reads and
// drops input until it has come, but no longer than until its deadline, so it never reaches the
// program that reads the terminal next (the shell). Called with the terminal still in raw mode, so
// nothing of it is echoed.
void discardLateAnswers();

KeyWait waitForKey(std::uint8_t& key);

// True when a key can be read at once: keys read and not yet taken, or input waiting.
bool keyWaiting();

// On a terminal, reads what is waiting (without waiting) and says whether Ctrl-C is among it:
// with ISIG off the break comes as that byte, also while no key is read. The bytes stay for the
// key reads. False from a file or a pipe, and on Windows, whose break mark looks itself.
bool breakKeyWaiting();

// Where the keys come from: true when standard input is a terminal (on Windows a console), where
// a person types; false for a pipe or a file (a script). A question whose wrong answer would
// convert what is no userbase is put only to someone at a keyboard.
bool keysFromKeyboard();

// Drops the keys typed ahead: what the terminal holds, what was read and not yet taken, and a
// sequence half decoded.
void discardTypeAhead();
