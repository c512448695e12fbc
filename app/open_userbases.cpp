#include "app/open_userbases.h"

#include <cstdint>
#include <string>
#include <vector>

#include "app/answer_source.h"
#include "app/console_texts.h"
#include "app/key_case.h"
#include "app/program_state.h"
#include "console/console.h"
#include "files/folder_entries.h"
#include "files/record_file.h"
#include "files/target_file.h"
#include "process/arguments.h"
#include "process/error_codes.h"
#include "process/error_meaning.h"
#include "process/program_end.h"
#include "records/userbase_check.h"
#include "terminal/key_codes.h"

namespace {

// Every kind of entry: normal, read-only, hidden, system, volume label, directory, archive.
constexpr std::uint8_t kAnyEntry = 0x3F;

// The file a target that is a folder means, as `cp FILE DIR` means DIR/FILE.
constexpr std::string_view kTargetFileName = "USERS.DAT";

// The target as the operator means it: argument 2, or the file in the folder it names.
std::string targetPath;

// Why the last create of the target failed: its error code, or a refusal of our own (which has
// none) in words.
std::uint16_t targetCode;
std::string targetRefusal;

}  // namespace

// Access is denied to a folder or a device as to a protected file; what stands at the path
// tells which.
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

namespace {

// The path is shown as typed here, not upper-cased; the colour left in force is valueColor.
OpenResult targetFailure() {
  setTextColor(labelColor);
  writeStatusText(" unable to create :");
  setTextColor(valueColor);
  writeGlyphs(shownText(targetPath));
  writeLine();
  if (targetRefusal.empty()) {
    showReason(targetPath, targetCode);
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
// The words of a refusal of the target with the code `code`: the rules' own, or what the code
// means here; empty where the code's meaning says it.
std::string refusalOf(std::uint16_t code) {
  if (code == kSharingViolation) {
    return targetInUseByAnotherProgram(targetPath) ? "is in use by another program"
                                                   : "is being written by another conversion";
  }
  if (code == kLinkNotFollowed) return "is a link that is not followed here";
  return std::string(whyTargetRefused());
}

bool createTarget() {
  targetRefusal = {};
  targetCode = createRecordFile(targetFile, targetPath, kTargetUserSize);
  if (targetCode != kSuccess) {
    targetRefusal = refusalOf(targetCode);
    return false;
  }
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

// What the opening finds of the target before any question: a journal put back, a journal kept
// (which refuses the target), a target written in place that has other names or no journal
// folder, a backup's name that is none to write; and where the journal would be in memory.
bool targetCheckedBeforeQuestion() {
  TargetNotes notes;
  targetCode = checkTargetBeforeQuestion(targetPath, sourceFile, notes);
  if (notes.putBackFromJournal || notes.journalDropped) {
    setTextColor(labelColor);
    writeStatusText(notes.putBackFromJournal ? " put back from its journal :"
                                             : " as it was, its journal removed :");
    setTextColor(valueColor);
    writeGlyphs(upperCased(shownText(targetPath)));
    writeLine();
    setTextColor(labelColor);
    writeText("  a run that wrote it in place did not end; its journal: ");
    writeGlyphs(shownText(notes.journal));
    writeLine();
    if (notes.timeNotSetBack) {
      writeText("  its time of the last change could not be set back");
      writeLine();
    }
  }
  if (targetCode != kSuccess) {
    targetRefusal = refusalOf(targetCode);
    return false;
  }
  if (notes.journalInMemory) {
    setTextColor(labelColor);
    writeText("  its journal ");
    writeGlyphs(shownText(notes.journalFolder));
    writeText(" is in memory: a power cut during the run loses the old file");
    writeLine();
  }
  return true;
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

// The answer word after a question, in valueColor, and the line ended.
void writeAnswer(std::string_view word) {
  setTextColor(valueColor);
  writeText(word);
  writeLine();
}

OpenResult answerWith(std::string_view word, OpenResult result) {
  writeAnswer(word);
  return result;
}

OpenResult askOverwrite() {
  setTextColor(labelColor);
  if (targetWrittenInPlace(targetPath)) {
    // The old file cannot be kept beside the new one: it is overwritten as the records come
    // (its bytes copied aside first, and put back if the run stops).
    writeStatusText(" its folder takes no new file, it is written in place :");
    setTextColor(valueColor);
    writeGlyphs(upperCased(shownText(targetPath)));
    writeLine();
    setTextColor(labelColor);
  }
  writeStatusText(" found :");
  setTextColor(valueColor);
  writeGlyphs(upperCased(shownText(targetPath)));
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
        answerWith("NO", OpenResult::overwriteDeclined);
        if (overwriteDeclinedByBatch()) {
          // No one was asked: the next step, in the option's words.
          writeText("  ");
          writeGlyphs(shownText(targetPath));
          setTextColor(labelColor);
          writeText(" is kept; --overwrite replaces it");
          writeLine();
        }
        return OpenResult::overwriteDeclined;
      case 'Q':
      case kEsc:
        return answerWith("QUIT", OpenResult::quitRequested);
      default:
        break;  // ignored, no echo; the next key is read
    }
  }
}

// "2 whole records and 1418 bytes left over": what the size says of a userbase that ends in a
// piece of a record.
std::string sizeDetail(const UserbaseSize& size) {
  std::string detail = "its size: " + std::to_string(size.wholeRecords);
  detail += size.wholeRecords == 1 ? " whole record and " : " whole records and ";
  detail += std::to_string(size.bytesLeft);
  detail += size.bytesLeft == 1 ? " byte left over" : " bytes left over";
  return detail;
}

// A userbase is nothing but whole records: a size that is none (a file of text, a USERS.DAT
// picked by mistake) stops the run here, before a question is asked or the target looked at,
// with the report the conversion would give at the piece. A userbase that changes size during
// the run meets that report at its end.
UserbaseSize checkSourceSize() {
  std::uint64_t bytes = 0;
  stopOnFailure(recordFileSize(sourceFile, bytes));
  const UserbaseSize size = userbaseSize(bytes);
  if (size.bytesLeft != 0) runTimeStopSaying(kDiskReadError, sizeDetail(size));
  return size;
}

// "Convert it anyway [y/N]:". Enter, N and Esc decline, Y goes on; every other key is ignored.
bool convertAnyway() {
  setTextColor(labelColor);
  writeText("Convert it anyway [y/N]:");
  for (;;) {
    const AnswerKey key = answerKey(Question::anyRecords);
    if (key.extended) continue;
    switch (upperCasedKey(key.byte)) {
      case 'Y':
        writeAnswer("YES");
        setTextColor(labelColor);  // for the overwrite question, or the dialogue
        return true;
      case 'N':
      case kEnter:
      case kEsc:
        writeAnswer("NO");
        return false;
      default:
        break;
    }
  }
}

// The lines that say why the first record holds no user.
void showNoUserRecords(const FirstRecordCheck& check) {
  setTextColor(labelColor);
  writeStatusText(" no user records in :");
  setTextColor(valueColor);
  writeText(upperCased(shownArgument(1)));
  writeLine();
  setTextColor(labelColor);
  writeText("  ");
  writeText(std::to_string(check.overlongFields));
  writeText(" of ");
  writeText(std::to_string(kCountedStrings));
  writeText(" texts too long in record 1, the first at ");
  writeText(std::to_string(check.firstOffset));
  writeText(": length byte ");
  writeText(std::to_string(check.firstLengthByte));
  writeText(" > ");
  writeText(std::to_string(check.firstRoom));
  writeLine();
}

// Bytes that differ at most in the case of a to z.
bool sameButCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upperCasedKey(static_cast<std::uint8_t>(a[i])) !=
        upperCasedKey(static_cast<std::uint8_t>(b[i]))) {
      return false;
    }
  }
  return true;
}

// The name of the target file in a folder: USERS.DAT, or the one file there of that name in
// another case (users.dat, as a system on a case-sensitive file system may keep it). With two
// or more such and no USERS.DAT, none of them is meant: USERS.DAT is.
std::string targetNameIn(std::string_view folder) {
  std::vector<std::string> names;
  if (folderEntryNames(folder, names) != kSuccess) return std::string(kTargetFileName);
  const std::string* other = nullptr;
  int others = 0;
  for (const std::string& name : names) {
    if (name == kTargetFileName) return name;
    if (sameButCase(name, kTargetFileName)) {
      other = &name;
      ++others;
    }
  }
  return others == 1 ? *other : std::string(kTargetFileName);
}

// The target as the operator means it: a folder means the file USERS.DAT in it, so that the
// question, the paths shown and every rule after this apply to that file, not to the folder. A
// path that ends in a separator can only mean a folder: where it is none, it is refused.
bool resolveTarget() {
  targetPath = argument(2);
  targetRefusal = {};
  const PathKind kind = pathKind(targetPath);
  if (kind == PathKind::folder) {
    targetPath = pathInFolder(targetPath, targetNameIn(targetPath));
    return true;
  }
  if (!endsInSeparator(targetPath)) return true;
  // What stands at the name without its separators: the system finds nothing under "FILE/".
  std::string_view name = targetPath;
  while (name.size() > 1 && endsInSeparator(name)) name.remove_suffix(1);
  switch (pathKind(name)) {
    case PathKind::unknown:
      targetCode = kPathNotFound;  // no folder of that name
      break;
    case PathKind::other:
      targetRefusal = "names a folder, but is a device or a pipe";
      break;
    case PathKind::file:
    case PathKind::folder:
      targetRefusal = "names a folder, but is a file";
      break;
  }
  return false;
}

}  // namespace

std::string upperCased(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = static_cast<char>(upperCasedKey(static_cast<std::uint8_t>(c)));
  return result;
}

bool fileExists(std::string_view path) { return findFirstEntry(path, kAnyEntry) == 0; }

bool openSourceUserbase() {
  if (const std::uint16_t code = openRecordFile(sourceFile, argument(1), kSourceUserSize);
      code != 0) {
    // Shown in the colour in force, labelColor on every path into this step.
    writeStatusText(" unable to open :");
    setTextColor(valueColor);
    writeGlyphs(upperCased(shownArgument(1)));
    writeLine();
    showReason(argument(1), code);
    return false;
  }
  return true;
}

// The first record tells a file of records from one of anything else: a userbase may hold an
// odd length byte, but where most of the first record's counted strings are longer than their
// fields, it holds no user records, and converting it would write garbage under USERS.DAT as a
// success.
bool sourceHoldsUsers(NoUserRecords ifNone) {
  const UserbaseSize size = checkSourceSize();
  if (ifNone == NoUserRecords::taken) return true;
  if (size.wholeRecords == 0) return true;  // an empty userbase: no users
  stopOnFailure(readRecord(sourceFile, sourceRecord.bytes));
  stopOnFailure(rewindRecordFile(sourceFile));
  const FirstRecordCheck check = checkFirstRecord(sourceRecord);
  if (check.holdsUsers) return true;
  showNoUserRecords(check);
  return ifNone == NoUserRecords::asked && convertAnyway();
}

OpenResult openUserbases() {
  if (!openSourceUserbase()) return OpenResult::sourceNotOpened;
  if (!sourceHoldsUsers(NoUserRecords::asked)) return OpenResult::notUserbase;
  if (!resolveTarget()) return targetFailure();
  if (!targetCheckedBeforeQuestion()) return targetFailure();
  if (fileExists(targetPath)) {
    // Held by a program that shares it with no one: nothing could replace it, so no question.
    if (targetInUseByAnotherProgram(targetPath)) {
      targetCode = kSharingViolation;
      targetRefusal = "is in use by another program";
      return targetFailure();
    }
    return askOverwrite();
  }
  return createTarget() ? OpenResult::opened : targetFailure();
}
