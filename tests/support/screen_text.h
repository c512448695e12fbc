// What the program's texts look like on a UTF-8 terminal, and terminal settings compared.
#pragma once

#include <termios.h>

#include <string>

// Code page 437 0xFE (small black square) and 0xC4 (horizontal line) as the terminal shows them.
inline const std::string kMark = "\u25A0";
inline const std::string kRule = [] {
  std::string rule;
  for (int i = 0; i < 71; ++i) rule += "\u2500";
  return rule;
}();
inline const std::string kBanner = "Quillmark(tm) to vELOUR! userbase converter v0.9";
inline const std::string kUsage = kMark + " Usage: QLMTOVEL.EXE <QLMUSERBASE> <vELOUR!USERS.DAT>";
// The line after the usage line wherever a fault shows it.
inline const std::string kHelpPointer = kMark + " options and more: qlmtovel --help";

// The dialogue's prompts, and the line of an abort.
inline const std::string kQuestion1 = "Use seclevl as ACP name [YES]:";
inline const std::string kEditor = "Enter default ACP name [NOR]:";
inline const std::string kQuestion2 = "Are users allowed to enter EALL messages [NO]:";
inline const std::string kStart = "Press a key to start the conversion, press ESC to abort now";
inline const std::string kAborted = kMark + " aborted";

// The plain text of a run (on a pipe or a file): the banner and its rule, the dialogue answered
// with Enter at both questions and a blank to start (kDefaultKeys), and the error line.
inline const std::string kHead = kBanner + "\n" + kRule + "\n";
inline const std::string kDefaultKeys = "\r\r ";
inline const std::string kDialogue =
    "Use seclevl as ACP name [YES]:YES\n"
    "Are users allowed to enter EALL messages [NO]:NO\n"
    "\n"
    "Press a key to start the conversion, press ESC to abort now\n";
inline const std::string kError = kMark + " an error occurred\n";

// Palette indexes as the terminal shows the two text colours (bright colours are 8 + ANSI).
inline constexpr int kWhite = 15;      // labelColor
inline constexpr int kLightBlue = 12;  // valueColor

// The settings a program may change and must put back.
inline bool sameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}
