// What becomes of USERS.DAT: the overwrite question's answers, a disk that fills up, and a
// file system that reports a lost write only at the flush or the close.
#include <gtest/gtest.h>

#include <cerrno>
#include <regex>

#include "files/new_file_name.h"
#include "files/target_file.h"
#include "tests/app/journal_stage.h"
#include "tests/app/program_run.h"
#include "tests/support/screen_text.h"
#include "tests/support/user_records.h"

namespace {

const ConsoleSetup kPlain = {.terminal = false};

// The report, then what its code means on a line of its own, end the output; over an old
// target, a line then says what became of it.
bool reportsRunTimeError(const std::string& output, int code) {
  const std::regex report("Runtime error " + std::to_string(code) +
                          " at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n  [^\r\n]+\r\n"
                          "(  [^\r\n]+ (is as it was|was put back as it was)\r\n)?$");
  return std::regex_search(output, report);
}

TEST(TargetFileTest, TheOverwriteAnswersDecideWhatHappensToTheTarget) {
  static const struct {
    const char* label;
    std::string keys;
    const char* word;
    bool converted;
  } cases[] = {
      {"Y", "Y" + kDefaultKeys, "YES", true},
      {"y", "y" + kDefaultKeys, "YES", true},
      {"Enter", "\r" + kDefaultKeys, "YES", true},
      {"N", "N", "NO", false},
      {"n", "n", "NO", false},
      {"Q", "Q", "QUIT", false},
      {"q", "q", "QUIT", false},
      {"Esc", "\x1b", "QUIT", false},
      {"others ignored, then n", " jJx\x01\x80n", "NO", false},
      {"the 0 and scan code of PgDn: Q", std::string("\0Q", 2), "QUIT", false},
      {"end of input", "", "QUIT", false},
  };
  for (const auto& c : cases) {
    MemoryFileSystem files;
    files.put("users.qlm", sourceRecord("Sysop"));
    files.put("users.dat", "old contents");
    const MemoryFile before = files.files["users.dat"];
    const ProgramRun run = runProgram(files, {"users.qlm", "users.dat"}, {.keys = c.keys}, kPlain);
    const std::string question = kMark + " found :USERS.DAT    Overwrite [Y/n] :";
    if (c.converted) {
      EXPECT_EQ(run.status, 0) << c.label;
      EXPECT_EQ(run.screen(), kHead + question + "YES\n" + kDialogue + kMark +
                                  " converting :Sysop\n" + kMark +
                                  " succesfully converted :  1 users\n")
          << c.label;
      EXPECT_EQ(files.bytes("users.dat").size(), kTargetBytes) << c.label;
    } else {
      EXPECT_EQ(run.status, 1) << c.label;
      EXPECT_EQ(run.screen(), kHead + question + c.word + "\n" + kError) << c.label;
      // Not even opened for a change: the bytes and the time of the last change as they were.
      EXPECT_EQ(files.bytes("users.dat"), "old contents") << c.label;
      EXPECT_EQ(files.files["users.dat"].modified, before.modified) << c.label;
    }
  }
}

// Six made-up users and the target that their full conversion writes.
struct SmallUserbase {
  std::string source = madeUpUserbase(/*seed=*/5, /*count=*/6);
  std::string full;

  SmallUserbase() {
    MemoryFileSystem files;
    files.put("users.qlm", source);
    const ProgramRun run =
        runProgram(files, {"users.qlm", "full.dat"}, {.keys = kDefaultKeys}, kPlain);
    EXPECT_EQ(run.status, 0) << run.sent;
    full = files.bytes("full.dat");
    EXPECT_EQ(full.size(), 6 * kTargetBytes);
  }
};

TEST(TargetFileTest, AFullDiskKeepsTheOldTargetAsItWas) {
  const SmallUserbase userbase;
  // The disk takes k whole records and then `extra` bytes of the next.
  static const struct {
    const char* label;
    std::size_t records;
    std::size_t extra;
    int error;
  } cases[] = {
      {"half of the first record", 0, 500, ENOSPC},
      {"one record and half of the next", 1, 500, ENOSPC},
      {"three records and half of the next", 3, 500, ENOSPC},
      {"two records and one byte", 2, 1, ENOSPC},
      {"two records and 999 bytes", 2, 999, ENOSPC},
      {"exactly two records", 2, 0, ENOSPC},
      {"the file size limit", 3, 500, EFBIG},
      {"the quota", 5, 999, EDQUOT},
  };
  for (const auto& c : cases) {
    MemoryFileSystem files;
    files.put("users.qlm", userbase.source);
    files.put("USERS.DAT", "the old users");
    const MemoryFile old = files.files["USERS.DAT"];
    files.faults = {.path = "USERS.DAT",
                    .writeLimit = static_cast<std::int64_t>(c.records * kTargetBytes + c.extra),
                    .writeError = c.error};
    const ProgramRun run =
        runProgram(files, {"users.qlm", "USERS.DAT"}, {.keys = "y" + kDefaultKeys}, kPlain);
    EXPECT_EQ(run.status, 101) << c.label << "\n" << run.sent;
    EXPECT_TRUE(reportsRunTimeError(run.sent, 101)) << c.label << "\n" << run.sent;
    EXPECT_EQ(run.sent.find("succesfully"), std::string::npos) << c.label;
    // The six fit in one block, written once they are converted: every name was shown, and
    // the report follows the last.
    EXPECT_NE(run.sent.find("User 5Runtime error"), std::string::npos) << c.label << "\n"
                                                                       << run.sent;
    // The records that fitted went to the new file, which is gone again: the old USERS.DAT is
    // the very file it was, untouched.
    EXPECT_EQ(files.bytes("USERS.DAT"), "the old users") << c.label;
    EXPECT_EQ(files.files["USERS.DAT"].identity, old.identity) << c.label;
    EXPECT_EQ(files.files["USERS.DAT"].modified, old.modified) << c.label;
    for (const auto& [path, entry] : files.files) {
      EXPECT_FALSE(path.starts_with(".USERS.DAT" + std::string(kNewFileMark)))
          << c.label << ": " << path;
    }
  }
}

// Every record was written, but the file system says only at the flush or the close that a
// write was lost: a run-time stop with that error, never the summary.
TEST(TargetFileTest, ALostWriteAtFlushOrCloseIsARunTimeStop) {
  static const struct {
    const char* label;
    int syncError;
    int closeError;
    int code;
  } cases[] = {
      {"the flush: an I/O error", EIO, 0, 162},
      {"the flush: the disk full", ENOSPC, 0, 101},
      {"the close: the quota", 0, EDQUOT, 101},
      {"the close: an I/O error", 0, EIO, 162},
      {"both: the flush's error is reported", ENOSPC, EIO, 101},
  };
  for (const auto& c : cases) {
    MemoryFileSystem files;
    files.put("users.qlm", sourceRecord("Ann") + sourceRecord("Bob"));
    files.faults = {.path = "USERS.DAT", .syncError = c.syncError, .closeError = c.closeError};
    const ProgramRun run =
        runProgram(files, {"users.qlm", "USERS.DAT"}, {.keys = kDefaultKeys}, kPlain);
    EXPECT_EQ(run.status, c.code) << c.label;
    EXPECT_TRUE(reportsRunTimeError(run.sent, c.code)) << c.label << "\n" << run.sent;
    EXPECT_EQ(run.sent.find("succesfully"), std::string::npos) << c.label;
    EXPECT_NE(run.sent.find("converting :Bob"), std::string::npos) << c.label;
  }
}

}  // namespace

namespace {

// After a run that stops once the conversion has started, one line says what became of the
// target: as it was, put back (written in place), where its old bytes are when they could not
// be put back, or, after the rename, that it is the whole new file.
TEST(TargetFileTest, AStopSaysWhatBecameOfTheTarget) {
  const std::string userbase = madeUpUserbase(/*seed=*/7, /*count=*/3);
  static const struct {
    const char* label;
    bool existing;
    FileFaults faults;
    int status;
    const char* line;   // the last line; nullptr: the report's meaning is the last
    const char* bytes;  // what USERS.DAT holds after; nullptr: the whole conversion
  } cases[] = {
      {"a full disk",
       true,
       {.path = "USERS.DAT", .writeLimit = 1500},
       101,
       "  USERS.DAT is as it was",
       "the old users"},
      {"a full disk, no target before",
       false,
       {.path = "USERS.DAT", .writeLimit = 1500},
       101,
       nullptr,
       ""},
      {"in place, a full disk",
       true,
       {.path = "USERS.DAT", .createError = EACCES, .writeLimit = 1500},
       101,
       "  USERS.DAT was put back as it was",
       "the old users"},
      {"in place, the write-back fails too",
       true,
       {.path = "USERS.DAT", .createError = EACCES, .writeLimit = 5},
       101,
       "  USERS.DAT could not be put back: its old bytes are in "
       "state/qlmtovel/qlmtovel-5cc194a13e5266c1.journal, which the next run puts back",
       "the o"},
      {"the folder's flush after the rename",
       true,
       {.path = "USERS.DAT", .folderSyncError = EIO},
       162,
       "  USERS.DAT is the whole new file; its folder's entry may not be on the disk yet",
       nullptr},
  };
  journalStage() = JournalStage{};  // the journal named in a line is in its default folder
  for (const auto& c : cases) {
    MemoryFileSystem files;
    files.put("users.qlm", userbase);
    if (c.existing) files.put("USERS.DAT", "the old users");
    files.faults = c.faults;
    const ProgramRun run = runProgram(files, {"--overwrite", "users.qlm", "USERS.DAT"},
                                      {.keys = kDefaultKeys}, kPlain);
    EXPECT_EQ(run.status, c.status) << c.label << "\n" << run.sent;
    if (c.line != nullptr) {
      EXPECT_TRUE(run.sent.ends_with(std::string(c.line) + "\r\n")) << c.label << "\n" << run.sent;
    } else {
      EXPECT_TRUE(reportsRunTimeError(run.sent, c.status)) << c.label << "\n" << run.sent;
      EXPECT_EQ(run.sent.find("USERS.DAT is"), std::string::npos) << c.label;
    }
    if (c.bytes != nullptr) {
      EXPECT_EQ(files.bytes("USERS.DAT"), c.bytes) << c.label;
    } else {
      EXPECT_EQ(files.bytes("USERS.DAT").size(), 3 * kTargetBytes) << c.label;
    }
    EXPECT_EQ(files.exists("USERS.DAT"), c.existing || c.bytes == nullptr) << c.label;
  }
}

}  // namespace

namespace {

TEST(TargetFileTest, TheQuestionSaysWhereTheTargetIsWrittenInPlace) {
  for (const bool batch : {false, true}) {
    MemoryFileSystem files;
    files.put("users.qlm", sourceRecord("Sysop"));
    files.put("users.dat", "old contents");
    files.faults = {.path = "users.dat", .createError = EACCES};
    const std::vector<std::string> arguments =
        batch ? std::vector<std::string>{"--batch", "--overwrite", "users.qlm", "users.dat"}
              : std::vector<std::string>{"users.qlm", "users.dat"};
    const ProgramRun run = runProgram(files, arguments, {.keys = "y" + kDefaultKeys}, kPlain);
    EXPECT_EQ(run.status, 0) << batch << "\n" << run.sent;
    EXPECT_NE(run.screen().find(kMark +
                                " its folder takes no new file, it is written in place "
                                ":USERS.DAT\n" +
                                kMark + " found :USERS.DAT    Overwrite [Y/n] :YES\n"),
              std::string::npos)
        << batch << "\n"
        << run.screen();
    EXPECT_EQ(files.bytes("users.dat").size(), kTargetBytes) << batch;
    EXPECT_FALSE(files.exists("qlmtovel-old-users.dat")) << batch;
  }
}

}  // namespace

namespace {

// --backup keeps the replaced USERS.DAT under its name and a suffix (~ unless one is given),
// replacing an older backup; only a whole run makes one, and where the folder takes no new name
// the run stops before anything is changed.
TEST(TargetFileTest, ABackupKeepsTheReplacedTarget) {
  static const struct {
    const char* label;
    const char* option;
    const char* backup;
    FileFaults faults;
    int status;
  } cases[] = {
      {"the default suffix", "--backup", "USERS.DAT~", {}, 0},
      {"a suffix of its own", "--backup=.old", "USERS.DAT.old", {}, 0},
      {"a full disk: no backup",
       "--backup",
       "USERS.DAT~",
       {.path = ".USERS.DAT" + std::string(kNewFileMark), .writeLimit = 10},
       101},
      // Refused at the opening, before anything is asked.
      {"in place: no name can be made",
       "--backup",
       "USERS.DAT~",
       {.path = "USERS.DAT", .createError = EACCES},
       1},
  };
  for (const auto& c : cases) {
    MemoryFileSystem files;
    files.put("users.qlm", sourceRecord("Ann"));
    files.put("USERS.DAT", "the old users");
    files.put("USERS.DAT~", "an older backup");
    files.put("USERS.DAT.old", "an older backup");
    const MemoryFile old = files.files.at("USERS.DAT");
    files.faults = c.faults;
    const ProgramRun run = runProgram(files, {c.option, "--overwrite", "users.qlm", "USERS.DAT"},
                                      {.keys = kDefaultKeys}, kPlain);
    EXPECT_EQ(run.status, c.status) << c.label << "\n" << run.sent;
    if (c.status == 0) {
      EXPECT_EQ(files.bytes(c.backup), "the old users") << c.label;
      EXPECT_EQ(files.files.at(c.backup).identity, old.identity) << c.label << ": the very file";
      EXPECT_EQ(files.files.at(c.backup).modified, old.modified) << c.label;
      EXPECT_EQ(files.bytes("USERS.DAT").size(), kTargetBytes) << c.label;
    } else {
      EXPECT_EQ(files.bytes(c.backup), "an older backup") << c.label;
      EXPECT_EQ(files.bytes("USERS.DAT"), "the old users") << c.label;
      if (c.status == 1) {
        EXPECT_NE(run.sent.find("  its backup USERS.DAT~ cannot be made: its folder takes no new "
                                "file"),
                  std::string::npos)
            << c.label << run.sent;
        EXPECT_EQ(run.sent.find("Overwrite"), std::string::npos) << c.label;
      } else {
        EXPECT_TRUE(run.sent.ends_with("  USERS.DAT is as it was\r\n")) << c.label << run.sent;
      }
    }
    for (const auto& [path, file] : files.files) {
      EXPECT_EQ(path.find(kNewFileMark), std::string::npos) << c.label << ": " << path;
    }
  }
}

TEST(TargetFileTest, ABackupSuffixNeedsACharacterAndNoFolder) {
  for (const char* option : {"--backup=", "--backup=/x", "--backup=a\\b"}) {
    MemoryFileSystem files;
    files.put("users.qlm", sourceRecord("Ann"));
    const ProgramRun run = runProgram(files, {option, "users.qlm", "USERS.DAT"}, {}, kPlain);
    EXPECT_EQ(run.status, 2) << option << "\n" << run.sent;
    EXPECT_NE(run.sent.find(" backup suffix must be 1 or more characters, no folder :" +
                            std::string(option)),
              std::string::npos)
        << option << "\n"
        << run.sent;
    EXPECT_FALSE(files.exists("USERS.DAT")) << option;
  }
}

}  // namespace
