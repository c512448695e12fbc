#include "app/open_userbases.h"

#include <cstdint>
#include <string>

#include "app/answer_source.h"
#include "app/console_texts.h"
#include "app/key_case.h"
#include "app/program_state.h"
#include "platform/arguments.h"
#include "platform/console.h"
#include "platform/error_codes.h"
#include "platform/error_meaning.h"
#include "platform/record_file.h"
#include "platform/target_file.h"
#include "platform/terminal/key_codes.h"

namespace {

// Every kind of entry: normal, read-only, hidden, system, volume label, directory, archive.
constexpr std::uint8_t kAnyEntry = 0x3F;

// Why the last create of the target failed: its error code, or a refusal of our own (which has
// none) in words.
std::uint16_t targetCode;
std::string_view targetRefusal;

// The line under a failed opening, in labelColor: the reason in words and the error code, so
// that a missing file, a folder and a permission problem read apart. Access is
// denied to a folder or a device as to a protected file; what stands at the path tells which.
void showReason(std::string_view path, std::uint16_t code) {
  std::string_view words = errorMeaning(code);
  if (code == kAccessDenied) {
    switch (pathKind(path)) {
      case PathKind::folder:
        words = "is a folder, not a file";
        break;
      case PathKind::other:
        words = "is a device or a pipe, not a file";
        break;
      case PathKind::unknown:
      case PathKind::file:
        break;
    }
  }
  if (words.empty()) words = "error";
  setTextColor(labelColor);
  writeText("  ");
  writeText(words);
  writeText(" (");
  writeText(std::to_string(code));
  writeText(")");
  writeLine();
}

// The path is shown as typed here, not upper-cased; the colour left in force is valueColor.
OpenResult targetFailure() {
  setTextColor(labelColor);
  writeStatusText(" unable to create :");
  setTextColor(valueColor);
  writeText(shownArgument(2));
  writeLine();
  if (targetRefusal.empty()) {
    showReason(argument(2), targetCode);
  } else {
    setTextColor(labelColor);
    writeText("  ");
    writeText(targetRefusal);
    writeLine();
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
bool createTarget() {
  targetRefusal = {};
  targetCode = createRecordFile(targetFile, argument(2), kTargetRecordSize);
  if (targetCode == kSharingViolation) {
    targetRefusal = "is being written by another conversion";
    return false;
  }
  if (targetCode == kLinkNotFollowed) {
    targetRefusal = "is a link that is not followed here";
    return false;
  }
  if (targetCode != kSuccess) return false;
  if (sameRecordFile(targetFile, sourceFile)) {
    targetRefusal = "is the userbase itself, which the records would overwrite";
  } else if (holdsSameBytes(targetFile, sourceFile)) {
    targetRefusal =
        "holds the same bytes as the userbase (the userbase, a copy, or the userbase through "
        "another path)";
  } else if (isStandardStreamFile(targetFile)) {
    targetRefusal = "is the file that standard input, output or error is redirected to";
  } else {
    return true;
  }
  closeRecordFile(targetFile);
  discardUnstartedRecordFiles();
  return false;
}

// A target that cannot be replaced by a new file, for a cause the opening knows, is written in
// place: the operator learns it before anything is converted. (A folder that takes no new file
// is the README's plain case and goes without a word.)
void showInPlaceBefore() {
  std::string_view why;
  switch (inPlaceCause()) {
    case InPlaceCause::owner:
      why = "a new file could not have its owner";
      break;
    case InPlaceCause::group:
      why = "a new file could not have its group";
      break;
    case InPlaceCause::attributes:
      why = "a new file could not have its access list or attributes";
      break;
    case InPlaceCause::stickyFolder:
      why = "its folder is sticky and the file another user's, so no new file may replace it";
      break;
    case InPlaceCause::none:
    case InPlaceCause::folderTakesNoNewFile:
    case InPlaceCause::renameRefused:
      return;
  }
  setTextColor(labelColor);
  writeText("  USERS.DAT is written in place: ");
  writeText(why);
  writeLine();
  setTextColor(valueColor);  // as the answer left it
}

OpenResult answerWith(std::string_view word, OpenResult result) {
  setTextColor(valueColor);
  writeText(word);
  writeLine();
  return result;
}

OpenResult askOverwrite() {
  setTextColor(labelColor);
  if (targetWrittenInPlace(argument(2))) {
    // The old file cannot be kept beside the new one: it is overwritten as the records come
    // (its bytes copied aside first, and put back if the run stops).
    writeStatusText(" its folder takes no new file, it is written in place :");
    setTextColor(valueColor);
    writeText(upperCased(shownArgument(2)));
    writeLine();
    setTextColor(labelColor);
  }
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
        answerWith("YES", OpenResult::opened);
        showInPlaceBefore();
        return OpenResult::opened;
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
  if (const std::uint16_t code = openRecordFile(sourceFile, argument(1), kSourceRecordSize);
      code != 0) {
    // Shown in the colour in force, labelColor on every path into this step.
    writeStatusText(" unable to open :");
    setTextColor(valueColor);
    writeText(upperCased(shownArgument(1)));
    writeLine();
    showReason(argument(1), code);
    return OpenResult::sourceNotOpened;
  }
  if (fileExists(argument(2))) return askOverwrite();
  return createTarget() ? OpenResult::opened : targetFailure();
}
