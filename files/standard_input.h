// Standard input as a stream of bytes, for an option that takes its text from it (the rules of
// an ACP map given as @-): whether it is the keyboard, and what it holds, read to its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// True when standard input is a terminal (a console on Windows; the page's keyboard), whose
// bytes are keys and not a file's.
bool standardInputIsTerminal();

// Reads standard input until `bytes` is full or it ends: `got` the bytes read. Returns an error
// code.
std::uint16_t readStandardInput(std::span<std::uint8_t> bytes, std::size_t& got);
