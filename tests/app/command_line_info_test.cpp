// --help, -h, --version and -V answer only when the word is the only argument; with other words,
// and for an option after the paths, a fault.
#include <gtest/gtest.h>

#include "tests/app/program_run.h"
#include "tests/support/screen_text.h"

namespace {

// Each word runs alone on an empty file system with no keys scripted, so a run that went on to the
// conversion would show in the status, the key count or a file left behind.
TEST(CommandLineInfoTest, HelpAndVersionAnswerAndEndTheRun) {
  for (const char* word : {"--help", "-h", "--version", "-V"}) {
    MemoryFileSystem files;
    const ProgramRun run = runProgram(files, {word}, {}, {.terminal = false});
    EXPECT_EQ(run.status, 0) << word;
    EXPECT_EQ(run.keysRead, 0) << word;
    EXPECT_TRUE(files.files.empty()) << word;
    const std::string text = run.screen();
    // The word is a char pointer: made a std::string, it is compared by its text, where == on the
    // bare pointers would compare addresses.
    if (std::string(word) == "--version" || std::string(word) == "-V") {
      // The version is matched whole, so a heading or any other line around it fails the test.
      EXPECT_EQ(text, "qlmtovel " QLM_VERSION "\n") << word;
    } else {
      // The help is held only at its first and last lines; the option texts between them can
      // change without touching this test.
      EXPECT_TRUE(text.starts_with("Usage: qlmtovel [OPTIONS] USERBASE USERS.DAT\n"))
          << word << "\n"
          << text;
      EXPECT_TRUE(text.ends_with("\nThe manual: man qlmtovel\n")) << word << "\n" << text;
    }
  }
}

// The help's last line names the manual that stands where the program does: the build tree's
// page, the installed one (by name only where man looks beside PATH's folders, which these
// folders in memory are not), qlmtovel.html beside it; what the build makes where none is.
TEST(CommandLineInfoTest, HelpNamesTheManualWhereTheProgramStands) {
  static const struct {
    const char* label;
    const char* programFolder;
    std::vector<const char*> files;
    const char* pointer;
  } cases[] = {
      {"a folder the system does not tell", "", {"doc/qlmtovel.1"}, "man qlmtovel"},
      {"a build tree",
       "/src/build/",
       {"/src/build/doc/qlmtovel.1"},
       "man -l /src/build/doc/qlmtovel.1"},
      {"installed, man's own folders not among them",
       "/opt/q/bin/",
       {"/opt/q/share/man/man1/qlmtovel.1"},
       "man -l /opt/q/share/man/man1/qlmtovel.1"},
      {"installed by a package, compressed",
       "/opt/q/bin/",
       {"/opt/q/share/man/man1/qlmtovel.1.gz"},
       "man -l /opt/q/share/man/man1/qlmtovel.1.gz"},
      {"a page in share/ of a folder that is no bin/",
       "/opt/q/tools/",
       {"/opt/share/man/man1/qlmtovel.1"},
       "man qlmtovel"},
      {"unpacked from a zip",
       "/home/u/q/",
       {"/home/u/q/qlmtovel.html"},
       "qlmtovel.html, beside the program"},
      {"the program alone", "/home/u/", {"/home/u/USERS.DAT"}, "man qlmtovel"},
  };
  for (const auto& c : cases) {
    MemoryFileSystem files;
    files.programFolder = c.programFolder;
    for (const char* file : c.files) files.put(file, "page");
    const ProgramRun run = runProgram(files, {"--help"}, {}, {.terminal = false});
    EXPECT_EQ(run.status, 0) << c.label;
    const std::string text = run.screen();
    EXPECT_TRUE(text.ends_with("\nThe manual: " + std::string(c.pointer) + "\n"))
        << c.label << "\n"
        << text.substr(text.rfind('\n', text.size() - 2));
  }
}

// What follows the fault's own text: the leading line feed ends that line, or the "did you mean"
// line where there is one.
const std::string kFault = "\n" + kUsage + "\n" + kHelpPointer + "\n";

// The whole output is compared, so each case also pins which fault is reported: "--help=all" gets
// no suggestion, while "--HELP" does.
TEST(CommandLineInfoTest, InfoWordsStandAloneAndOptionsGoBeforeThePaths) {
  static const struct {
    const char* label;
    std::vector<std::string> arguments;
    // 2 where the words themselves are refused, 1 where they are accepted and the run then fails:
    // after "--", "-h" is the userbase path, and opening it finds no file.
    int status;
    std::string output;
  } cases[] = {
      {"a file named --help, as ./--help",
       {"./--help"},
       2,
       kHead + kUsage + "\n" + kHelpPointer + "\n"},
      // Words that begin with "--" are options; these are none.
      {"another spelling",
       {"--HELP"},
       2,
       kHead + kMark + " unknown option :--HELP\n  did you mean --help?" + kFault},
      {"a word that only begins alike",
       {"--help=all"},
       2,
       kHead + kMark + " unknown option :--help=all" + kFault},
      {"--help with a second argument",
       {"--help", "USERS.DAT"},
       2,
       kHead + kMark + " option must stand alone :--help" + kFault},
      {"--version with a second argument",
       {"--version", "USERS.DAT"},
       2,
       kHead + kMark + " option must stand alone :--version" + kFault},
      {"-h before the paths",
       {"-h", "users.qlm", "USERS.DAT"},
       2,
       kHead + kMark + " option must stand alone :-h" + kFault},
      {"-V after the paths",
       {"users.qlm", "USERS.DAT", "-V"},
       2,
       kHead + kMark + " option must stand alone :-V" + kFault},
      {"an option between the paths",
       {"users.qlm", "--batch", "USERS.DAT"},
       2,
       kHead + kMark + " options go before the paths :--batch" + kFault},
      {"an option after the paths",
       {"users.qlm", "USERS.DAT", "--batch"},
       2,
       kHead + kMark + " options go before the paths :--batch" + kFault},
      {"an unknown word after the paths",
       {"users.qlm", "USERS.DAT", "--frobnicate"},
       2,
       kHead + kMark + " options go before the paths :--frobnicate" + kFault},
      // After "--" every word is a path, or ignored after the second.
      {"-h after --",
       {"--", "-h", "USERS.DAT", "--batch"},
       1,
       kHead + kMark + " unable to open :-H\n  file not found (2)\n" + kMark +
           " an error occurred\n"},
  };
  for (const auto& c : cases) {
    MemoryFileSystem files;
    // The userbase exists, though empty, so a case that names it cannot fail for want of the file.
    files.put("users.qlm", "");
    const ProgramRun run = runProgram(files, c.arguments, {}, {.terminal = false});
    EXPECT_EQ(run.status, c.status) << c.label;
    EXPECT_EQ(run.screen(), c.output) << c.label;
    EXPECT_EQ(files.files.size(), 1u) << c.label;  // no file made, none named after a word
  }
}

}  // namespace
