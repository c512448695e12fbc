// Where the keys come from: a keyboard, or a pipe or a file (a script). A question whose wrong
// answer would convert what is no userbase is put only to someone at a keyboard.
#pragma once

// True when standard input is a terminal (on Windows a console), where a person types.
bool keysFromKeyboard();
