// Files that cannot be a userbase, known at the opening before anything is asked: a size that
// is no whole number of records stops the run there; a file whose first records say what it
// is (a USERS.DAT, an archive, zero bytes) or whose first record holds no user is named and
// asked about at a keyboard, and declined in a batch run or from a pipe unless
// --any-records says yes. Files that are userbases go on as before. Each at a terminal, in
// batch and from a pipe, over an existing USERS.DAT and none.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/app/files_unchanged.h"
#include "tests/app/program_run.h"
#include "tests/support/screen_text.h"
#include "tests/support/user_records.h"

namespace {

const std::string kOldTarget = "the old users";
// Room on the screen for every line of a run: 25 names of text wrap onto two rows each.
constexpr int kRows = 100;

// A file of text cut to `records` whole records, as `head -c` cuts a README.
std::string textFile(std::size_t records) {
  const std::string line = "The converter reads a userbase of fixed records. ";
  std::string text;
  while (text.size() < records * kSourceBytes) text += line;
  return text.substr(0, records * kSourceBytes);
}

std::string randomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

enum class Kind { userbase, wrongSize, noUsers };

struct File {
  const char* label;
  std::string bytes;
  Kind kind;
  std::string why;   // the lines that say why, after the head
  int rows = kRows;  // a screen that keeps every line, the converted names' too
};

std::vector<File> files() {
  const std::string whole = madeUpUserbase(/*seed=*/5, /*count=*/3);
  // clang-format off
  return {
      {"text of a whole number of records", textFile(25), Kind::noUsers,
       kMark + " no user records in :USERS.QLM\n"
       "  9 of 9 texts too long in record 1, the first at 0: length byte 84 > 30\n"},
      {"random bytes", randomBytes(3 * kSourceBytes, 1), Kind::noUsers, ""},
      // 1781 users: a whole number of userbase records.
      {"a USERS.DAT of 1781 users given as the userbase",
       defaultConversion(madeUpUserbase(3, 1781)), Kind::noUsers,
       "  it reads as a USERS.DAT: are the two paths the wrong way round?\n",
       // Converted anyway, its "names" are up to 255 bytes of it, some rows each.
       3000},
      {"a zip archive", "PK\x03\x04" + whole.substr(4), Kind::noUsers, "  it is a zip archive\n"},
      {"records of zero bytes", std::string(4 * kSourceBytes, '\0'), Kind::noUsers,
       "  records 1 to 4 are all zero bytes\n"},
      {"one record of zero bytes", std::string(kSourceBytes, '\0'), Kind::noUsers,
       "  record 1 is all zero bytes\n"},
      {"a USERS.DAT given as the userbase", defaultConversion(madeUpUserbase(2, 6)),
       Kind::wrongSize, "  its size: 3 whole records and 657 bytes left over\n"},
      {"one byte short", whole.substr(0, whole.size() - 1), Kind::wrongSize,
       "  its size: 2 whole records and 1780 bytes left over\n"},
      {"one byte over", whole + "x", Kind::wrongSize,
       "  its size: 3 whole records and 1 byte left over\n"},
      {"less than a record", "x", Kind::wrongSize,
       "  its size: 0 whole records and 1 byte left over\n"},
      {"empty", "", Kind::userbase, ""},
      {"one record with a name of length byte 40",
       sourceRecordWithLength("Forty characters of a name that runs on.", 40), Kind::userbase, ""},
      {"adversarial records after a sound first one", whole, Kind::userbase, ""},
      {"a deleted first user", std::string(kSourceBytes, '\0') + whole, Kind::userbase, ""},
      // 1,781,000 bytes, a whole number of USERS.DAT records too.
      {"a userbase of 1000 users", madeUpUserbase(4, 1000), Kind::userbase, ""},
  };
  // clang-format on
}

// How the question is answered: the options, where the keys come from, the keys that answer it
// (only when it is asked) and whether the file is converted anyway.
struct Mode {
  const char* label;
  std::vector<std::string> options;
  bool terminal;  // at a terminal; else plain text, the keys from the script
  bool piped;     // the keys come from a pipe
  std::string answerKeys;
  bool anyway;
};

// clang-format off
const Mode kModes[] = {
    {"Enter at a terminal", {}, true, false, "\r", false},
    {"N at a terminal", {}, true, false, "n", false},
    {"Esc at a terminal", {}, true, false, "\x1b", false},
    // Neither J, Q, Space nor an extended key whose scan code is 'Y' (Shift-F6) is an answer.
    {"other keys, then Y at a terminal", {}, true, false, std::string("jq \0Yy", 6), true},
    {"--any-records at a terminal", {"--any-records"}, true, false, "", true},
    {"--batch", {"--batch"}, false, false, "", false},
    {"--batch --any-records", {"--batch", "--any-records"}, false, false, "", true},
    {"keys from a pipe", {}, false, true, "", false},
    {"keys from a pipe, --any-records", {"--any-records"}, false, true, "", true},
};
// clang-format on

bool batch(const Mode& mode) {
  for (const std::string& option : mode.options) {
    if (option == "--batch") return true;
  }
  return false;
}

TEST(WrongUserbaseTest, EachFileAtATerminalInBatchAndFromAPipe) {
  for (const File& file : files()) {
    for (const Mode& mode : kModes) {
      for (const bool targetExists : {false, true}) {
        const std::string label = std::string(file.label) + ", " + mode.label +
                                  (targetExists ? ", over a USERS.DAT" : ", no USERS.DAT");
        MemoryFileSystem fs;
        fs.put("users.qlm", file.bytes);
        if (targetExists) fs.put("USERS.DAT", kOldTarget);
        const MemoryFileSystem before = fs;

        std::vector<std::string> arguments = mode.options;
        std::string keys = file.kind == Kind::noUsers ? mode.answerKeys : "";
        if (batch(mode)) {
          arguments.push_back("--overwrite");
        } else {
          if (targetExists) keys += "y";
          keys += kDefaultKeys;
        }
        arguments.push_back("users.qlm");
        arguments.push_back("USERS.DAT");
        const ProgramRun run = runProgram(fs, arguments, {.keys = keys, .piped = mode.piped},
                                          {.terminal = mode.terminal, .rows = file.rows});
        // Each line ended, the last one too, at a terminal as in plain text.
        std::string screen = run.screen();
        if (!screen.ends_with('\n')) screen += '\n';

        const bool converted =
            file.kind == Kind::userbase || (file.kind == Kind::noUsers && mode.anyway);
        if (file.kind == Kind::wrongSize) {
          // Nothing asked, nothing looked at: the report and the size.
          EXPECT_EQ(run.status, 100) << label;
          EXPECT_EQ(run.keysRead, 0) << label;
          EXPECT_NE(screen.find("  disk read error: the userbase ends in a piece of a record\n" +
                                file.why),
                    std::string::npos)
              << label << "\n"
              << screen;
          EXPECT_EQ(screen.find("Overwrite"), std::string::npos) << label;
        }
        const std::size_t line = screen.find(kMark + " no user records in :USERS.QLM\n");
        EXPECT_EQ(line != std::string::npos, file.kind == Kind::noUsers) << label << "\n" << screen;
        if (file.kind == Kind::noUsers) {
          EXPECT_NE(screen.find(file.why), std::string::npos) << label << "\n" << screen;
          const std::string question =
              std::string("Convert it anyway [y/N]:") + (mode.anyway ? "YES" : "NO") + "\n";
          EXPECT_NE(screen.find(question, line), std::string::npos) << label << "\n" << screen;
          // The question comes before the overwrite question.
          EXPECT_LT(screen.find(question), screen.find("found :")) << label;
          if (!mode.terminal && !mode.anyway) {
            EXPECT_EQ(run.keysRead, 0) << label << ": a script was asked";
          }
        }
        if (converted) {
          EXPECT_EQ(run.status, 0) << label << "\n" << screen;
          EXPECT_EQ(fs.bytes("USERS.DAT"), defaultConversion(file.bytes)) << label;
          EXPECT_EQ(fs.files.size(), 2u) << label;
        } else {
          if (file.kind == Kind::noUsers) {
            EXPECT_EQ(run.status, 1) << label;
            std::string end = screen;
            while (!end.empty() && end.back() == '\n') end.pop_back();
            EXPECT_TRUE(end.ends_with("NO\n" + kMark + " an error occurred")) << label << "\n"
                                                                              << screen;
          }
          // Every file the very one it was, and no other made.
          EXPECT_TRUE(filesUnchanged(before, fs)) << label;
        }
      }
    }
  }
}

}  // namespace
