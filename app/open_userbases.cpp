#include "app/open_userbases.h"

#include <cstdint>

#include "app/answer_source.h"
#include "app/console_texts.h"
#include "app/key_case.h"
#include "app/program_state.h"
#include "platform/arguments.h"
#include "platform/console.h"
#include "platform/error_codes.h"
#include "platform/record_file.h"

namespace {

// Every kind of entry: normal, read-only, hidden, system, volume label, directory, archive.
constexpr std::uint8_t kAnyEntry = 0x3F;

constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kEsc = 27;

// The path is shown as typed here, not upper-cased; the colour left in force is valueColor.
// A target that another conversion is writing says so on a line of its own.
OpenResult targetFailure(std::uint16_t code) {
  setTextColor(labelColor);
  writeStatusText(" unable to create :");
  setTextColor(valueColor);
  writeText(shownArgument(2));
  writeLine();
  if (code == kSharingViolation) {
    setTextColor(labelColor);
    writeStatusText(" another conversion is writing it");
    writeLine();
    setTextColor(valueColor);
  }
  return OpenResult::targetNotCreated;
}

// Writing the records into the userbase being converted would destroy it, and into the file
// that the console text goes to (or comes from) would mix the two: a target that is the source
// or a redirected standard stream, by any path, link or mirror, counts as one that cannot be
// created. The files are compared as opened, so no swap of a name in between can fool it.
//
// An existing target stays exactly as it is: the records go to a new file, which takes the
// target's name only once the conversion is whole.
std::uint16_t createTarget() {
  const std::uint16_t code = createRecordFile(targetFile, argument(2), kTargetRecordSize);
  if (code != kSuccess) return code;
  if (sameRecordFile(targetFile, sourceFile) || isStandardStreamFile(targetFile)) {
    closeRecordFile(targetFile);
    discardUnstartedRecordFiles();
    return kAccessDenied;
  }
  return kSuccess;
}

OpenResult answerWith(std::string_view word, OpenResult result) {
  setTextColor(valueColor);
  writeText(word);
  writeLine();
  return result;
}

OpenResult askOverwrite() {
  setTextColor(labelColor);
  writeStatusText(" found :");
  setTextColor(valueColor);
  writeText(upperCased(shownArgument(2)));
  setTextColor(labelColor);
  writeText("    Overwrite [");
  writeText("Y");
  writeText("/");
  writeText("n");
  writeText("] :");
  for (;;) {
    switch (upperCasedKey(answerKey(Question::overwrite))) {
      case 'Y':
      case kEnter:
        if (const std::uint16_t code = createTarget(); code != kSuccess) {
          return targetFailure(code);
        }
        return answerWith("YES", OpenResult::opened);
      case 'N':
        return answerWith("NO", OpenResult::overwriteDeclined);
      case 'Q':
      case kEsc:
        return answerWith("QUIT", OpenResult::quitRequested);
      default:
        break;  // ignored, no echo; the next key is read
    }
  }
}

}  // namespace

std::string upperCased(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = static_cast<char>(upperCasedKey(static_cast<std::uint8_t>(c)));
  return result;
}

bool fileExists(std::string_view path) { return findFirstEntry(path, kAnyEntry) == 0; }

OpenResult openUserbases() {
  if (openRecordFile(sourceFile, argument(1), kSourceRecordSize) != 0) {
    // Shown in the colour in force, labelColor on every path into this step.
    writeStatusText(" unable to open :");
    setTextColor(valueColor);
    writeText(upperCased(shownArgument(1)));
    writeLine();
    setTextColor(labelColor);
    return OpenResult::sourceNotOpened;
  }
  if (fileExists(argument(2))) return askOverwrite();
  const std::uint16_t code = createTarget();
  return code == kSuccess ? OpenResult::opened : targetFailure(code);
}
