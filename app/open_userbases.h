// Opens the two userbases: the source for reading, the target, after the operator's yes when it
// exists (typed, or given by the command line), for writing. An existing target is replaced only
// by the whole conversion.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum class OpenResult {
  opened,  // both files are open
  sourceNotOpened,
  targetNotCreated,
  overwriteDeclined,  // the operator answered N (or --keep, or a batch run without --overwrite),
                      // or declined to replace a target that reads as a userbase
  quitRequested,      // the operator answered Q or Esc
  notUserbase,        // the source holds no user records, and was not to be converted anyway
};

// Opens argument 1 as the source and creates argument 2 as the target (USERS.DAT in it, when it
// is a folder), asking first when the target exists (twice when it reads as a userbase). A
// source whose size is no whole number of records stops the run before anything else; one
// that holds no user records (its first records say what else it is, or its first record is
// no user's) is converted only when the operator says so. Writes its own message on every
// failure.
OpenResult openUserbases();

// Opens argument 1 as the source, for reading from its start; on a failure writes its message
// and returns false.
bool openSourceUserbase();

// What becomes of a source that holds no user records: the operator is asked (at a
// keyboard; a script's answer is taken, see answerKey), it is refused, or it is taken without a
// look (a list with --any-records).
enum class NoUserRecords : std::uint8_t { asked, refused, taken };

// Whether the open source holds user records, or is to be taken as if it did: a size that is
// no whole number of records stops the run (a piece of a record); one that holds no user
// records (see readFileHead and checkFirstRecord) is said so, with why, and goes on only as
// `ifNone` has it. The source is left at its
// start.
bool sourceHoldsUsers(NoUserRecords ifNone);

// The line under a failed opening of `path`, in labelColor: the reason in words and the error
// code, so that a missing file, a folder and a permission problem read apart.
void showReason(std::string_view path, std::uint16_t code);

// A copy of `text` with a to z raised to A to Z; every other byte, code page 437 letters
// above 0x7F included, unchanged.
std::string upperCased(std::string_view text);

// True when an entry of any kind stands at exactly this path.
bool fileExists(std::string_view path);
