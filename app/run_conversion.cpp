#include "app/run_conversion.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "app/acp_map_option.h"
#include "app/answer_source.h"
#include "app/command_line_options.h"
#include "app/console_texts.h"
#include "app/conversion_options_dialogue.h"
#include "app/journals_found.h"
#include "app/open_userbases.h"
#include "app/program_state.h"
#include "app/record_blocks.h"
#include "console/console.h"
#include "files/file_system.h"
#include "files/record_file.h"
#include "files/target_file.h"
#include "process/arguments.h"
#include "process/error_codes.h"
#include "process/program_end.h"
#include "records/convert_user.h"

namespace {

// 71 code page 437 horizontal lines.
constexpr std::array<char, 71> kRuleLine = [] {
  std::array<char, 71> line{};
  line.fill('\xC4');
  return line;
}();

// One record of a block: its name shown, targetRecord filled (keeping what the conversion
// leaves alone from the record before) and copied into the target's block.
void convertRecord(const SourceUser& record, std::size_t place) {
  ++usersConverted;
  // Column 15 is right after the 14 characters of the start text. The row is not cleared: a
  // shorter name leaves the tail of the longer one before it on the screen.
  moveCursor(15, cursorRow());
  writeText(userName(record));
  convertUser(record, options, targetRecord);
  std::memcpy(targetBlock.data() + place * kTargetUserSize, targetRecord.bytes.data(),
              kTargetUserSize);
}

void writeTargetBlock(std::size_t records) {
  if (records == 0) return;
  stopOnFailure(writeRecords(
      targetFile, std::span<const std::uint8_t>(targetBlock.data(), records * kTargetUserSize)));
}

// The journal of a target written in place keeps the size the whole new file will have and its
// first record, by which a later run tells a target this run was writing. The first record is
// converted here once, and targetRecord zeroed again after, as the program starts it: the
// conversion then makes the very same bytes.
void emptyTarget() {
  std::uint64_t sourceBytes = 0;
  stopOnFailure(recordFileSize(sourceFile, sourceBytes));
  const std::uint64_t records = sourceBytes / kSourceUserSize;
  std::span<const std::uint8_t> first;
  if (records > 0) {
    stopOnFailure(readRecord(sourceFile, sourceRecord.bytes));
    stopOnFailure(rewindRecordFile(sourceFile));
    convertUser(sourceRecord, options, targetRecord);
    first = targetRecord.bytes;
  }
  stopOnFailure(emptyRecordFile(targetFile, records * kTargetUserSize, first));
  targetRecord = TargetUser{};
}

void convertAll() {
  // The records go to the target's new file; an existing target keeps its old records until
  // the new file is whole and takes its name.
  showPendingOutput();
  emptyTarget();
  // The dialogue leaves labelColor in force for the start text.
  writeStatusText(" converting :");
  setTextColor(valueColor);
  // A block of records at a time, each converted on its own as it comes, the block written
  // after its last record; a source that ends in a piece of a record stops the run there, the
  // whole records before it written.
  readSourceBlocks(convertRecord, writeTargetBlock);
  // The summary says the records are safe: a file system that reports a lost write only when
  // the file is flushed or closed (network and FUSE file systems do) stops the run instead.
  stopOnFailure(closeRecordFile(targetFile));
  // The last moment for a break, or a console output that has failed, to keep the old target:
  // the console acts on both at every write, this write of nothing included. Then the new file
  // takes the target's name, a rename that fails stopping the run too.
  writeText({});
  if (const std::uint16_t code = replaceRecordFile(targetFile, sourceFile); code != kSuccess) {
    // The old file that could not take the backup's name is kept under the one it has.
    const std::string_view aside = backupLeftAside();
    if (!aside.empty()) {
      runTimeStopSaying(code, "the old USERS.DAT is kept as " + shownOnOneLine(aside));
    }
    runTimeStop(code);
  }
  if (inPlaceCause() == InPlaceCause::renameRefused) {
    setTextColor(labelColor);
    writeLine();
    writeText("  USERS.DAT was written in place: the system refused to let a new file replace it");
  }
}

void showSummary() {
  setTextColor(labelColor);
  writeLine();
  writeStatusText(" succesfully converted :");
  setTextColor(valueColor);
  writeNumber(usersConverted, 3);
  setTextColor(labelColor);
  writeText(" users");
  writeLine();
}

// The fault's label, before the option it names.
std::string_view optionFaultLabel(OptionError error) {
  switch (error) {
    case OptionError::unknownOption:
      return " unknown option :";
    case OptionError::notAlone:
      return " option must stand alone :";
    case OptionError::givenTwice:
      return " option given twice :";
    case OptionError::contradicting:
      return " contradicting options :";
    case OptionError::acpNameLength:
      return " ACP name must have 1 to 3 characters :";
    case OptionError::acpNameCharacter:
      return " character not allowed in ACP name :";
    case OptionError::afterPaths:
      return " options go before the paths :";
    case OptionError::valueApart:
      return " option takes its value after = :";
    case OptionError::csvWithoutList:
      return " option only with --list :";
    case OptionError::backupSuffix:
      return " backup suffix must be 1 or more characters, no folder :";
    case OptionError::none:
      break;
  }
  return {};
}

// An option word as the console shows it, on one line.
std::string shownOption(int n) { return shownOnOneLine(argument(n)); }

void showOptionFault(const OptionWords& words) {
  setTextColor(labelColor);
  writeStatusText(optionFaultLabel(words.error));
  setTextColor(valueColor);
  if (words.error == OptionError::contradicting) {
    writeText(shownOption(words.earlierWord));
    writeText(" ");
  }
  writeText(shownOption(words.faultyWord));
  writeLine();
  setTextColor(labelColor);
  const std::string hint =
      optionHint(words, argument(words.faultyWord), argument(words.faultyWord + 1));
  if (!hint.empty()) {
    writeText("  did you mean ");
    setTextColor(valueColor);
    writeText(shownOnOneLine(hint));
    setTextColor(labelColor);
    writeText("?");
    writeLine();
  }
}

// A userbase dropped on the program in the Explorer starts it with that one path, in a window
// of its own: what to type instead, in a command prompt, the program and the path given.
void showCommandPromptLine() {
  setTextColor(labelColor);
  writeText("  A userbase dropped on the program is one path of two; in a command prompt:");
  writeLine();
  setTextColor(valueColor);
  writeText("  \"");
  writeGlyphs(shownText(programFile()));
  writeText("\" \"");
  writeGlyphs(shownText(argument(1)));
  writeText("\" USERS.DAT");
  writeLine();
  setTextColor(labelColor);
}

}  // namespace

bool takeOptions(OptionWords& words) {
  words = {};
  words.characterSet = typedCharacterSet();
  int n = 1;
  while (n <= argumentCount() && takeOptionWord(words, argument(n))) ++n;
  for (; n <= argumentCount(); ++n) {
    if (!takeLaterWord(words, n, argument(n))) break;
  }
  if (!finishOptionWords(words)) {
    showOptionFault(words);
    return false;
  }
  if (words.acpMapWord != 0) {
    constexpr std::string_view kMapOption = "--acp-map=";
    if (!readAcpMapOption(argument(words.acpMapWord).substr(kMapOption.size()), acpMap)) {
      return false;
    }
    options.acpMap = &acpMap;
  }
  leaveOutOptions(words.taken);
  presetAnswers(words.answers);
  setTargetBackup(words.backup ? words.backupSuffix : std::string());
  return true;
}

void showBanner() {
  writeText("Quillmark(tm) to vELOUR! userbase converter v0.9");
  writeLine();
  writeText(std::string_view(kRuleLine.data(), kRuleLine.size()));
  writeLine();
}

void showUsage() {
  writeStatusText(" Usage: QLMTOVEL.EXE <QLMUSERBASE> <vELOUR!USERS.DAT>");
  writeLine();
}

namespace {

// An empty word cannot come of the PC's command line, which splits at blanks; from a script ("")
// it names no file: a fault of the command line, not a file that cannot be found.
bool emptyPathShown(int paths) {
  for (int n = 1; n <= paths && n <= argumentCount(); ++n) {
    if (!argument(n).empty()) continue;
    setTextColor(labelColor);
    writeStatusText(n == 1 ? " the userbase path is empty" : " the USERS.DAT path is empty");
    writeLine();
    return true;
  }
  return false;
}

}  // namespace

bool checkOptionsAndPaths(OptionWords& words, int paths) {
  // A batch run reads no key, and nobody waits at its end: not even one whose other words are
  // faulty.
  for (int n = 1; n <= argumentCount(); ++n) {
    if (argument(n) == "--batch") allowWindowHold(false);
  }
  if (takeOptions(words) && argumentCount() >= paths && !emptyPathShown(paths)) return true;
  showUsage();
  // The system's usage line names no option: the help does.
  writeStatusText(" options and more: qlmtovel --help");
  writeLine();
  if (argumentCount() == 1 && consoleWindowIsOwn()) showCommandPromptLine();
  return false;
}

bool checkArguments() {
  OptionWords words{};
  return checkOptionsAndPaths(words, 2);
}

void runConversion() {
  aborted = false;
  usersConverted = 0;
  errorOccurred = false;
  int exitCode = kExitUsage;

  setTextColor(labelColor);
  showBanner();
  showJournalsFound();
  if (checkArguments()) {
    exitCode = kExitNothingConverted;
    if (openUserbases() != OpenResult::opened) {
      errorOccurred = true;
    } else if (!askConversionOptions()) {
      aborted = true;
    } else {
      convertAll();
      showSummary();
      exitCode = kExitConverted;
    }
  }

  // Each final status line begins where the cursor stands.
  if (errorOccurred) {
    setTextColor(labelColor);
    writeStatusText(" an error occurred");
    writeLine();
  }
  if (aborted) {
    setTextColor(labelColor);
    writeStatusText(" aborted");
    writeLine();
  }
  endProgram(static_cast<std::uint16_t>(exitCode));
}
