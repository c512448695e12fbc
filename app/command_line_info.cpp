/*
 * Answers a command line whose only argument asks for the help or the version, before any
 * conversion. infoRequest classifies that word, and answerInfoRequest writes the matching text and
 * ends the program, so control does not come back from it. The help is put together from two
 * constant tables, with the platform's own help word, if there is one, written between them. No
 * state is kept between the calls.
 */
#include "app/command_line_info.h"

#include <span>
#include <string_view>

#include "app/version.h"
#include "console/console.h"
#include "files/manual_page.h"
#include "process/arguments.h"
#include "process/help_habits.h"
#include "process/program_end.h"

namespace {

// Shorter than the 80 columns of the console, which would wrap a longer line. Plain ASCII, so
// that it reads the same in every character set.
constexpr std::string_view kHelpLines[] = {
    "Usage: qlmtovel [OPTIONS] USERBASE USERS.DAT",
    "       qlmtovel --list [--csv | --json] [OPTIONS] USERBASE",
    "",
    "Converts a Quillmark(tm) userbase (records of 1781 bytes) into a vELOUR!",
    "user file USERS.DAT (records of 1000 bytes), one record per user, in order.",
    "First it asks whether each user's security level becomes the ACP name and",
    "whether users may enter EALL messages. An existing USERS.DAT is asked about",
    "and kept until the whole new one replaces it; a failed or stopped run leaves",
    "it as it was (or, written in place, puts it back). Esc quits, Ctrl-C stops.",
    "",
    "Options, before the two paths, answer the questions in advance:",
    "  --acp-from-level      the security level becomes the ACP name",
    "  --acp=NAME            every user gets the ACP name NAME (1 to 3 characters)",
    "  --eall, --no-eall     users may, or may not, enter EALL messages",
    "  --overwrite, --keep   overwrite an existing USERS.DAT, or keep it",
    "  --batch               read no key: defaults for the rest, no start prompt",
    "  --any-records         convert a file that holds no user records, and replace",
    "                        a target that reads as a userbase",
    "  --acp-map=RULES       ACP names by security level, for the levels the rules",
    "                        cover: LEVEL=NAME or LOW-HIGH=NAME, by commas",
    "  --acp-map=@FILE       the same rules from FILE, one a line (# comments);",
    "                        @- reads them from standard input",
    "  --list                list each user and what the options make of it, and",
    "                        which ACP names different levels share; writes nothing",
    "  --csv                 with --list: the list as CSV (UTF-8, a header row)",
    "  --json                with --list: the list and its summary as JSON (UTF-8)",
    "  --backup[=SUFFIX]     keep the replaced USERS.DAT as USERS.DAT~ (or SUFFIX)",
    "  --                    the end of the options: the next word is the userbase",
    "  -h, --help            this text (alone)",
    "  -V, --version         the name and version (alone)",
};

// Kept apart from kHelpLines so that the platform's help word can still join the end of the option
// list. The empty first and last entries set this block off from the options above and from the
// documentation pointer below.
constexpr std::string_view kExitLines[] = {
    "",
    "Exit status: 0 converted (or the help, the version), 1 nothing converted,",
    "2 a faulty command line, 255 Ctrl-C, any other: a run-time stop and its code.",
    "",
};

// An empty entry still ends a line, which is how the tables make their blank lines.
void writeLines(std::span<const std::string_view> lines) {
  for (std::string_view line : lines) {
    writeText(line);
    writeLine();
  }
}

void showHelp() {
  writeLines(kHelpLines);
  // An empty word means that the platform has none of its own, and the row is left out.
  if (const std::string_view word = platformHelpWord(); !word.empty()) {
    writeText("  ");
    writeText(word);
    // The spaces line the text up with the table's descriptions for a word of two characters: with
    // "/?", 2 + 2 + 20 puts it after 24 columns, as in the rows above.
    writeText("                    the same as --help");
    writeLine();
  }
  writeLines(kExitLines);
  writeText(documentationPointer());
  writeLine();
}

void showVersion() {
  writeText(kProgramName);
  writeText(" ");
  writeText(kProgramVersion);
  writeLine();
}

}  // namespace

// Arguments count from 1. With two or more words the result is none even if one is --help;
// takeOptionWord then reports such a word among the options as notAlone.
InfoRequest infoRequest() {
  if (argumentCount() != 1) return InfoRequest::none;
  return infoRequestOf(argument(1));
}

// Call this only with help or version: every value but help, none included, writes the version.
void answerInfoRequest(InfoRequest request) {
  if (request == InfoRequest::help) {
    showHelp();
  } else {
    showVersion();
  }
  // The declaration promises no return, so this call has to stay last on both branches.
  endProgram(0);
}
