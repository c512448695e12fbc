// What the web build's device files ask of the page that runs the program (web/page.js): the
// terminal's output, the keys typed into it, the break, the tone. The page sets these up on the
// module before it starts the program; each is one call into it.
#pragma once

#include <cstddef>
#include <cstdint>

// The bytes go to the page's terminal as they stand (UTF-8 text and terminal sequences).
void pageWrite(const char* bytes, std::size_t length);

// Lets the browser run until the terminal has shown everything written so far and the keys
// typed meanwhile have come in, so that a long conversion shows its progress, a break typed
// during it is seen, and the page never freezes.
void pageYield();

// Waits up to `timeoutMs` (-1: without end) for typed bytes, then takes up to `size` of them
// into `bytes`; the number taken, 0 after the timeout, -1 when a break came meanwhile.
int pageTakeKeys(std::uint8_t* bytes, int size, int timeoutMs);

// Whether typed bytes or a break are waiting to be taken, at once: nothing is waited for.
bool pageKeysWaiting();

// Whether Ctrl-C was typed since the last call; clears the mark. The page drops the keys typed
// before it, as a terminal driver does with its interrupt character.
bool pageTakeBreak();

// A square wave of `frequency` hertz for `milliseconds` (Web Audio), and the wait for it.
void pageTone(int frequency, int milliseconds);

// Drops the keys typed and not yet taken.
void pageDiscardKeys();
