#include "app/open_userbases.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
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

// The first records of the source, and then of an existing target, as read for what they say
// the file is: read once at the opening, before anything is asked.
std::array<std::uint8_t, kHeadBytes> fileHead;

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
  // A file being made is not found only where a folder on its path is missing (Windows says
  // so itself).
  if (targetCode == kFileNotFound) targetCode = kPathNotFound;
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

// "Replace a userbase with USERS.DAT records [y/N]:", after the yes to an existing target that
// reads as a userbase. Y goes on; Enter, N and Esc decline; every other key is ignored.
bool replaceUserbase() {
  setTextColor(labelColor);
  writeText("Replace a userbase with USERS.DAT records [y/N]:");
  for (;;) {
    const AnswerKey key = answerKey(Question::replaceUserbase);
    if (key.extended) continue;
    switch (upperCasedKey(key.byte)) {
      case 'Y':
        return true;
      case 'N':
      case kEnter:
      case kEsc:
        return false;
      default:
        break;
    }
  }
}

// No one was asked: the next step, in the words of the option that answers yes.
void showKeptTarget(std::string_view option) {
  writeText("  ");
  writeGlyphs(shownText(targetPath));
  setTextColor(labelColor);
  writeText(" is kept; ");
  writeText(option);
  writeText(" replaces it");
  writeLine();
}

// `userbaseThere`: the target reads as a userbase, not as a USERS.DAT (likely the two paths
// the wrong way round): said before the question, and asked once more after its yes.
OpenResult askOverwrite(bool userbaseThere) {
  setTextColor(labelColor);
  if (userbaseThere) {
    writeStatusText(" it reads as a userbase, not a USERS.DAT :");
    setTextColor(valueColor);
    writeGlyphs(upperCased(shownText(targetPath)));
    writeLine();
    setTextColor(labelColor);
  }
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
        if (userbaseThere) {
          writeAnswer("YES");
          if (!replaceUserbase()) {
            // Only the new file beside the target was made: it goes, the target stays as it is.
            closeRecordFile(targetFile);
            discardUnstartedRecordFiles();
            answerWith("NO", OpenResult::overwriteDeclined);
            if (fileQuestionsDeclinedUnasked()) showKeptTarget("--any-records");
            return OpenResult::overwriteDeclined;
          }
        }
        answerWith("YES", OpenResult::opened);
        showInPlaceBefore();
        return OpenResult::opened;
      case 'N':
        answerWith("NO", OpenResult::overwriteDeclined);
        if (overwriteDeclinedByBatch()) showKeptTarget("--overwrite");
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

// Reads the first records of `file` into fileHead, from its start, and leaves it at its start
// again. Returns an error code; `head` := the bytes read.
std::uint16_t readHead(RecordFile& file, std::span<const std::uint8_t>& head) {
  std::size_t got = 0;
  std::uint16_t code = rewindRecordFile(file);
  if (code == kSuccess) code = readRecords(file, fileHead, got);
  if (code == kSuccess) code = rewindRecordFile(file);
  head = std::span<const std::uint8_t>(fileHead.data(), got);
  return code;
}

// The lines that say why a file of whole records holds no users: what its first records say it
// is, or what its first record's lengths say it is not.
void showNoUserRecords(const FileReading& reading, const FirstRecordCheck& check) {
  setTextColor(labelColor);
  writeStatusText(" no user records in :");
  setTextColor(valueColor);
  writeText(upperCased(shownArgument(1)));
  writeLine();
  setTextColor(labelColor);
  writeText("  ");
  switch (reading.kind) {
    case FileKind::signature:
      writeText("it is ");
      writeText(reading.signature);
      break;
    case FileKind::usersDat:
      writeText("it reads as a USERS.DAT: are the two paths the wrong way round?");
      break;
    case FileKind::zeroRecords:
      if (reading.recordsRead == 1) {
        writeText("record 1 is all zero bytes");
      } else {
        writeText("records 1 to ");
        writeText(std::to_string(reading.recordsRead));
        writeText(" are all zero bytes");
      }
      break;
    case FileKind::userbase:
      writeText(std::to_string(check.overlongFields));
      writeText(" of ");
      writeText(std::to_string(kCountedStrings));
      writeText(" texts too long in record 1, the first at ");
      writeText(std::to_string(check.firstOffset));
      writeText(": length byte ");
      writeText(std::to_string(check.firstLengthByte));
      writeText(" > ");
      writeText(std::to_string(check.firstRoom));
      break;
  }
  writeLine();
}

// An existing target that reads as a userbase: a file of whole userbase records whose first
// record holds users, and no USERS.DAT. What cannot be opened or read says nothing here: the
// question and the creation meet it as before; so does the userbase itself as the target,
// refused at the yes with no word on what it reads as.
bool targetReadsAsUserbase() {
  if (pathKind(targetPath) != PathKind::file) return false;
  RecordFile probe{};
  if (openRecordFile(probe, targetPath, kSourceUserSize) != kSuccess) return false;
  std::uint64_t bytes = 0;
  std::span<const std::uint8_t> head;
  const bool read = !sameRecordFile(probe, sourceFile) &&
                    recordFileSize(probe, bytes) == kSuccess && readHead(probe, head) == kSuccess;
  closeReadRecordFile(probe);
  return read && readsAsUserbase(head, bytes);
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

// The first records tell a file of records from one of anything else: a file that says what it
// is by its first bytes (an archive, a program, text with a byte-order mark), a USERS.DAT (the
// two paths the wrong way round), first records of nothing but zero bytes, and a first record
// whose counted strings are mostly longer than their fields hold no users, and converting them
// would write garbage under USERS.DAT as a success. (A userbase may hold an odd length byte.)
bool sourceHoldsUsers(NoUserRecords ifNone) {
  const UserbaseSize size = checkSourceSize();
  if (ifNone == NoUserRecords::taken) return true;
  if (size.wholeRecords == 0) return true;  // an empty userbase: no users
  std::span<const std::uint8_t> head;
  stopOnFailure(readHead(sourceFile, head));
  if (head.size() < kSourceUserSize) stopOnFailure(kDiskReadError);  // cut meanwhile
  const FileReading reading = readFileHead(head, size.wholeRecords * kSourceUserSize);
  std::memcpy(sourceRecord.bytes.data(), head.data(), kSourceUserSize);
  const FirstRecordCheck check = checkFirstRecord(sourceRecord);
  if (reading.kind == FileKind::userbase && check.holdsUsers) return true;
  showNoUserRecords(reading, check);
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
    return askOverwrite(targetReadsAsUserbase());
  }
  return createTarget() ? OpenResult::opened : targetFailure();
}
