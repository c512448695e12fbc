// The options before the two paths, which answer the dialogue's questions in advance. The words
// come in one at a time, from the first; nothing is written or opened here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "records/target_user.h"
#include "terminal/character_set.h"

// The command line's answer to a yes/no question, or none: the question is then asked.
enum class PresetAnswer : std::uint8_t { none, yes, no };

struct PresetAnswers {
  bool batch;                  // --batch: no key is read at all
  PresetAnswer overwrite;      // --overwrite, --keep
  PresetAnswer secLevelAsAcp;  // --acp-from-level, --acp=NAME (no)
  PresetAnswer allowEall;      // --eall, --no-eall
  PresetAnswer anyRecords;     // --any-records: convert a file whose first record is no user's
  // With --acp=NAME: the name as the editor holds it once typed, code page 437 bytes with a to z
  // upper-cased, 1 to 3 of them; 0 otherwise.
  std::uint8_t acpName[kTargetAcpNameCapacity];
  int acpNameLength;
};

enum class OptionError : std::uint8_t {
  none,
  unknownOption,     // begins with "--" but is none of the options
  notAlone,          // --help or --version with other words: they answer only when alone
  givenTwice,        // the same option a second time, with the same value or not
  contradicting,     // answers a question that an earlier option answered otherwise
  acpNameLength,     // --acp= with no name, or with more than 3 characters
  acpNameCharacter,  // a character the editor would not take as typed: bytes 0 to 30, one that
                     // code page 437 lacks, or bytes that are no character of the locale's set
  afterPaths,        // a word that begins with "--" after the first path, with no "--" before
  valueApart,        // an option that takes a value, given without it ("--acp NOR"): the
                     // value goes after "=", in the same word
  csvWithoutList,    // --csv or --json, which only say how --list writes, without --list
  backupSuffix,      // --backup= with no suffix, or one with a folder's separator in it
};

// What a word alone on the command line asks for: --help, -h (and the platform's own word, "/?"
// on Windows) the help, --version or -V the version.
enum class InfoRequest : std::uint8_t { none, help, version };
InfoRequest infoRequestOf(std::string_view word);

// The options read so far. Zero is the state before the first word.
struct OptionWords {
  // The character set the words are in, the locale's, as typed keys are read (zero: UTF-8).
  CharacterSet characterSet;
  PresetAnswers answers;
  int taken;       // words taken as options, the "--" that ends them included
  bool ended;      // a path, "--" or an error has come: no later word is an option
  bool endMarked;  // "--" ended the options: every later word is a path or ignored
  OptionError error;
  int faultyWord;   // with an error: the word that it names, counted from 1
  int earlierWord;  // with givenTwice or contradicting: the earlier option it clashes with
  // Which word answered the overwrite question, question 1, question 2, --batch and
  // --any-records, and which word was --list, --csv, --acp-map= and --backup; 0: none yet.
  int answeredBy[9];
  bool list;       // --list: the users are listed, nothing is converted
  bool csv;        // --csv: the list as CSV
  bool json;       // --json: the list as JSON
  int acpMapWord;  // the word --acp-map=RULES or --acp-map=@FILE, counted from 1; 0: none
  // --backup[=SUFFIX]: the replaced USERS.DAT is kept under its name and the suffix.
  bool backup;
  std::string backupSuffix;
};

// Takes the next word of the command line. True when it was an option, or the "--" that ends
// them; false for the first path and every word after it, and for a word in error (`error`
// then says which). Only the exact option words are options: a path may begin with "-".
bool takeOptionWord(OptionWords& words, std::string_view word);

// After the last word taken: faults that only the options as a whole show (--csv without
// --list). False, with `error` saying which, for such a fault, and for one met earlier.
bool finishOptionWords(OptionWords& words);

// What the operator may have meant by the faulty word `faulty`, for a hint under the fault: a
// value given as the next word joined with "=" ("--acp" "NOR" gives "--acp=NOR"), or the option
// closest to a misspelt one ("--overwite" gives "--overwrite", "--acp-mpa=X" "--acp-map=X").
// `next` is the word after the faulty one, empty when there is none. Empty when no option is
// close enough to be meant.
std::string optionHint(const OptionWords& words, std::string_view faulty, std::string_view next);

// The ACP name as the editor holds it once `value` has been typed in `set`, the locale's
// character set: 1 to 3 code page 437 bytes, a to z upper-cased, into `name` and `length`.
// OptionError::none, or the fault (acpNameLength, acpNameCharacter).
OptionError readAcpName(std::string_view value, CharacterSet set, std::uint8_t (&name)[3],
                        int& length);

// Looks at word n (counted from 1) of those after the options. Unless "--" ended the options, a
// word that begins with "--" there is an option put after the paths, which would otherwise
// become a file of that name, and -h or -V (which answer only alone) is one that does not stand
// alone: false, with `error` saying which. True for every other word, the paths and the words
// after the second path, which are ignored.
bool takeLaterWord(OptionWords& words, int n, std::string_view word);
