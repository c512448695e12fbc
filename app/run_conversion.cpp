#include "app/run_conversion.h"

#include <array>
#include <string_view>

#include "app/console_texts.h"
#include "app/conversion_options_dialogue.h"
#include "app/open_userbases.h"
#include "app/program_state.h"
#include "platform/arguments.h"
#include "platform/console.h"
#include "platform/program_end.h"
#include "platform/record_file.h"
#include "records/convert_user.h"

namespace {

// 71 code page 437 horizontal lines.
constexpr std::array<char, 71> kRuleLine = [] {
  std::array<char, 71> line{};
  line.fill('\xC4');
  return line;
}();

void convertAll() {
  // Only now, with the start key pressed and the screen seen to be there, does an existing
  // target lose its old records.
  showPendingOutput();
  stopOnFailure(emptyRecordFile(targetFile));
  // The dialogue leaves labelColor in force for the start text.
  writeStatusText(" converting :");
  setTextColor(valueColor);
  stopOnFailure(atEnd(sourceFile, sourceAtEnd));
  while (!sourceAtEnd) {
    ++usersConverted;  // counted before the record is read
    stopOnFailure(readRecord(sourceFile, sourceRecord.bytes));
    // Column 15 is right after the 14 characters of the start text. The row is not cleared:
    // a shorter name leaves the tail of the longer one before it on the screen.
    moveCursor(15, cursorRow());
    writeText(userName(sourceRecord));
    convertUser(sourceRecord, options, targetRecord);
    stopOnFailure(writeRecord(targetFile, targetRecord.bytes));
    stopOnFailure(atEnd(sourceFile, sourceAtEnd));
  }
  // The summary says the records are safe: a file system that reports a lost write only when
  // the file is flushed or closed (network and FUSE file systems do) stops the run instead.
  stopOnFailure(closeRecordFile(targetFile));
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

}  // namespace

void showBanner() {
  writeText("Quillmark(tm) to vELOUR! userbase converter v0.9");
  writeLine();
  writeText(std::string_view(kRuleLine.data(), kRuleLine.size()));
  writeLine();
}

bool checkArguments() {
  if (argumentCount() >= 2) return true;
  writeStatusText(" Usage: QLMTOVEL.EXE <QLMUSERBASE> <vELOUR!USERS.DAT>");
  writeLine();
  return false;
}

void runConversion() {
  aborted = false;
  usersConverted = 0;
  errorOccurred = false;
  int exitCode = kExitUsage;

  setTextColor(labelColor);
  showBanner();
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
