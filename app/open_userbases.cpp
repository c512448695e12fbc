#include "app/open_userbases.h"

#include <cstdint>

#include "app/answer_source.h"
#include "app/console_texts.h"
#include "app/key_case.h"
#include "app/program_state.h"
#include "platform/arguments.h"
#include "platform/console.h"
#include "platform/record_file.h"
#include "platform/terminal/key_codes.h"

namespace {

// Every kind of entry: normal, read-only, hidden, system, volume label, directory, archive.
constexpr std::uint8_t kAnyEntry = 0x3F;

// The path is shown as typed here, not upper-cased; the colour left in force is valueColor.
OpenResult targetFailure() {
  setTextColor(labelColor);
  writeStatusText(" unable to create :");
  setTextColor(valueColor);
  writeText(shownArgument(2));
  writeLine();
  return OpenResult::targetNotCreated;
}

// Writing the records into the userbase being converted would destroy it, and into the file
// that the console text goes to (or comes from) would mix the two: a target that is the source
// or a redirected standard stream, by any path or link, counts as one that cannot be created.
//
// The target is opened for writing but not emptied: an existing file stays as it is until the
// conversion starts, so every way of converting nothing leaves it untouched.
bool createTarget() {
  if (namesOpenFile(argument(2), sourceFile) || namesConsoleFile(argument(2))) return false;
  return createRecordFile(targetFile, argument(2), kTargetRecordSize) == 0;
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
    const AnswerKey key = answerKey(Question::overwrite);
    if (key.extended) continue;  // ignored like any key not taken
    switch (upperCasedKey(key.byte)) {
      case 'Y':
      case kEnter:
        if (!createTarget()) return targetFailure();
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
  return createTarget() ? OpenResult::opened : targetFailure();
}
