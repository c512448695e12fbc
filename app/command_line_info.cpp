#include "app/command_line_info.h"

#include <string_view>

#include "app/console_texts.h"
#include "app/run_conversion.h"
#include "app/version.h"
#include "platform/arguments.h"
#include "platform/console.h"
#include "platform/program_end.h"

namespace {

// Shorter than the 80 columns of the console, which would wrap a longer line.
constexpr std::string_view kHelpLines[] = {
    "",
    "Converts a Quillmark(tm) userbase (records of 1781 bytes) into a vELOUR!",
    "user file USERS.DAT (records of 1000 bytes), one record per user, in order.",
    "First it asks whether each user's security level becomes the ACP name and",
    "whether users may enter EALL messages. An existing USERS.DAT is asked about",
    "and kept as it is until the whole new one takes its place at the end: a run",
    "that fails or is stopped leaves it untouched. Esc quits, Ctrl-C stops.",
    "",
    "Options before the two paths answer the questions in advance:",
    "  --acp-from-level      the security level becomes the ACP name",
    "  --acp=NAME            every user gets the ACP name NAME (1 to 3 characters)",
    "  --eall, --no-eall     users may, or may not, enter EALL messages",
    "  --overwrite, --keep   overwrite an existing USERS.DAT, or keep it",
    "  --batch               read no key: defaults for the rest, no start prompt",
    "  --                    the end of the options",
    "",
    "  qlmtovel --help, -h   this text",
    "  qlmtovel --version    the name and version",
    "",
    "The manual: man qlmtovel",
};

void showHelp() {
  setTextColor(labelColor);
  showBanner();
  showUsage();
  for (std::string_view line : kHelpLines) {
    writeText(line);
    writeLine();
  }
}

void showVersion() {
  setTextColor(labelColor);
  writeText(kProgramName);
  writeText(" ");
  writeText(kProgramVersion);
  writeLine();
}

}  // namespace

void answerInfoRequest() {
  if (argumentCount() != 1) return;
  const std::string_view word = argument(1);
  if (word == "--help" || word == "-h") {
    showHelp();
  } else if (word == "--version") {
    showVersion();
  } else {
    return;
  }
  endProgram(0);
}
