// Keys as a terminal or a script sends them, through the key reader on the driven clock: the
// Esc delay, Alt with any key, the terminal's answers in pieces at any gap, the tone's quiet
// time, and a script's bytes read as a keyboard's. No test here waits: the clock moves to the
// next piece or to the deadline of the wait.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/program_run.h"
#include "tests/support/screen_text.h"
#include "tests/support/user_records.h"

namespace {

const std::string kOverwrite = kMark + " found :USERS.DAT    Overwrite [Y/n] :";
const std::string kColor = "\x1b]11;rgb:0000/0000/0000\x1b\\";  // dark: nothing painted
const std::string kReport = "\x1b[1;1R";                        // row 1: the form of Shift-F3

// Past the answers' second after the start's question: the keys typed from here on.
constexpr long long kTyping = 2000;
constexpr long long kEscDelay = 50;

struct SentRun {
  MemoryFileSystem files;
  ProgramRun run;
  std::string target() const { return files.bytes("USERS.DAT"); }
};

// Runs the dialogue on "users.qlm" (one user) with `typed` sent on the keys' input.
SentRun runSent(const std::vector<TimedBytes>& typed, const ConsoleSetup& console = {},
                const std::vector<TimedBytes>& answers = {}, bool targetExists = false) {
  SentRun sent;
  sent.files.put("users.qlm", sourceRecord("Ann", 12));
  if (targetExists) sent.files.put("USERS.DAT", "old");
  KeyScript keys;
  keys.sent = true;
  keys.typed = typed;
  keys.answers = answers;
  sent.run = runProgram(sent.files, {"users.qlm", "USERS.DAT"}, keys, console);
  return sent;
}

// Pieces one after the other from kTyping on, `gap` apart.
std::vector<TimedBytes> inTurn(const std::vector<std::string>& pieces, long long gap = 300) {
  std::vector<TimedBytes> typed;
  long long at = kTyping;
  for (const std::string& piece : pieces) {
    typed.push_back({at, piece});
    at += gap;
  }
  return typed;
}

TEST(KeysAsSentTest, ALoneEscIsTakenWhenTheEscDelayHasPassed) {
  static const struct {
    const char* label;
    std::vector<TimedBytes> typed;
    bool aborted;
    long long endsAt;  // when the abort line is written, after the run's start; 0: no abort
  } cases[] = {
      {"Esc alone", {{kTyping, "\x1b"}}, true, kTyping + kEscDelay},
      {"Esc, then x after the delay: Esc",
       {{kTyping, "\x1b"}, {kTyping + 70, "x"}},
       true,
       kTyping + kEscDelay},
      // Alt-X: an extended key, ignored; then the answers.
      {"Esc, then x within the delay: Alt-X",
       {{kTyping, "\x1b"}, {kTyping + 30, "x"}, {kTyping + 300, "\r\r "}},
       false,
       0},
      // In the second after the question, once the report has come (at once here), nothing
      // more is owed: the Esc delay as at any time.
      {"Esc within the answers' second", {{500, "\x1b"}}, true, 500 + kEscDelay},
  };
  for (const auto& c : cases) {
    const SentRun sent = runSent(c.typed);
    const ProgramRun& run = sent.run;
    EXPECT_EQ(run.status, c.aborted ? 1 : 0) << c.label << "\n" << run.screen();
    EXPECT_EQ(run.row(3), kQuestion1 + (c.aborted ? kAborted : "YES")) << c.label;
    if (c.aborted) {
      // The abort line goes out with the last writes, at the moment the Esc was taken.
      ASSERT_FALSE(run.sentAtMs.empty()) << c.label;
      EXPECT_GE(run.sentAtMs.back() - run.startedAtMs, c.endsAt) << c.label;
      EXPECT_LT(run.sentAtMs.back() - run.startedAtMs, c.endsAt + 20) << c.label;
    }
  }
}

// The places where a key is asked for, each with the keys that answer it and the row that
// shows the answer; an Alt key sent before the answer (an extended key) changes nothing.
struct Place {
  const char* label;
  int row;
  std::string answered;
};

const Place kPlaces[] = {
    {"the overwrite question", 3, kOverwrite + "YES"},
    {"question 1", 4, kQuestion1 + "NO"},
    {"the name editor", 5, kEditor + "AB"},
    {"question 2", 6, kQuestion2 + "YES"},
};

// The dialogue's keys with `alt` sent right before the answer at place `at`.
std::vector<TimedBytes> dialogueWith(int at, const std::string& alt) {
  std::vector<std::string> pieces = {"y", "n", "ab\r", "y", " "};
  std::vector<std::string> withAlt;
  for (int i = 0; i < static_cast<int>(pieces.size()); ++i) {
    if (i == at) withAlt.push_back(alt);
    withAlt.push_back(pieces[static_cast<std::size_t>(i)]);
  }
  return inTurn(withAlt);
}

TEST(KeysAsSentTest, EscWithAnyPrintableKeyIsNoEscAtAnyQuestionOrInTheEditor) {
  // Every ESC + printable ASCII byte together, as a terminal sends Alt with a key, and a few
  // characters beyond ASCII; the answer follows after the Esc delay (ESC [, ESC O and ESC ] are
  // Alt-[, Alt-O and Alt-] only once nothing has come after them).
  std::vector<std::string> alts;
  for (int byte = 0x20; byte < 0x7F; ++byte) alts.push_back({'\x1b', static_cast<char>(byte)});
  alts.insert(alts.end(), {"\x1b\xc3\xa9", "\x1b\xc3\xbc", "\x1b\xe2\x82\xac"});
  int runs = 0;
  for (int at = 0; at < static_cast<int>(std::size(kPlaces)); ++at) {
    const Place& place = kPlaces[at];
    for (const std::string& alt : alts) {
      const SentRun sent = runSent(dialogueWith(at, alt), {}, {}, /*targetExists=*/true);
      const std::string label = std::string(place.label) + ", ESC " + alt.substr(1);
      ASSERT_EQ(sent.run.status, 0) << label << "\n" << sent.run.screen();
      EXPECT_EQ(sent.run.row(place.row), place.answered) << label;
      EXPECT_EQ(acpField(sent.target(), 0), acpBytes(2, "AB")) << label;
      EXPECT_EQ(eallFlag(sent.target(), 0), 1) << label;
      EXPECT_TRUE(sent.run.tones.empty()) << label;
      ++runs;
    }
  }
  EXPECT_EQ(runs, 4 * 98);
}

TEST(KeysAsSentTest, EscWithAPrintableKeyInAnEightBitLocaleIsNoEscEither) {
  for (const CharacterSet set : {CharacterSet::latin1, CharacterSet::ascii}) {
    const SentRun sent =
        runSent(dialogueWith(2, "\x1b\xe9"), {.characterSet = set}, {}, /*targetExists=*/true);
    ASSERT_EQ(sent.run.status, 0) << static_cast<int>(set) << "\n" << sent.run.screen();
    EXPECT_EQ(acpField(sent.target(), 0), acpBytes(2, "AB")) << static_cast<int>(set);
  }
}

TEST(KeysAsSentTest, TheAnswersInPiecesAtAnyGapAreNoKeys) {
  // The terminal's answers, split at every byte, the second piece `gap` after the first, the
  // first at once or after the start stopped waiting. All that comes within the answers' second
  // is taken out; so is the colour answer's string once its start (ESC ] 11 ;) came, whenever
  // its rest comes. Then the dialogue is typed: what lands in the record is what was typed.
  const std::string answers[] = {kColor + kReport, kReport + kReport};
  const long long gaps[] = {0, 60, 300, 900};
  const long long delays[] = {0, 400};
  int runs = 0;
  for (const std::string& both : answers) {
    for (const long long delay : delays) {
      for (const long long gap : gaps) {
        for (std::size_t at = 1; at < both.size(); ++at) {
          const bool inTime = delay + gap < 1000;
          // Within the colour answer's string, after its start.
          const bool inColorString = both == kColor + kReport && at >= 5 && at < kColor.size();
          if (!inTime && !inColorString) continue;
          // A copy of the report, after the report, is no answer owed: its ESC on its own
          // longer than the Esc delay is the Esc key (see the test after this one).
          const bool copysEscAlone = both == kReport + kReport && at == kReport.size() + 1;
          if (copysEscAlone && gap > kEscDelay) continue;
          const std::string label = "split at " + std::to_string(at) + ", gap " +
                                    std::to_string(gap) + ", first after " + std::to_string(delay) +
                                    (both.size() > 12 ? "" : ", doubled");
          const SentRun sent =
              runSent(inTurn({"n", "xyz\r", "y", " "}), {},
                      {{delay, both.substr(0, at)}, {delay + gap, both.substr(at)}});
          ASSERT_EQ(sent.run.status, 0) << label << "\n" << sent.run.screen();
          EXPECT_EQ(sent.run.row(3), kQuestion1 + "NO") << label;
          EXPECT_EQ(acpField(sent.target(), 0), acpBytes(3, "XYZ")) << label;
          EXPECT_EQ(eallFlag(sent.target(), 0), 1) << label;
          ++runs;
        }
      }
    }
  }
  EXPECT_GT(runs, 200);
}

TEST(KeysAsSentTest, AnEscInTheAnswersSecondIsAnEscAndTheKeyAfterItItsOwn) {
  // Once the report has come, an Esc is an Esc after the Esc delay; while it is still owed, an
  // Esc waits for it, but a key typed more than the Esc delay after the Esc is a key of its own
  // (the Esc then too): only bytes that continue an answer belong to it.
  const std::string late = "\x1b[3;1R";  // the report, late: row 3, where the program starts
  static const struct {
    const char* label;
    std::vector<TimedBytes> answers;  // empty: the report at once
    std::vector<TimedBytes> typed;
    std::string row3;      // the question where the Esc came
    long long escTakenAt;  // when the Esc's answer is written, after the run's start
    bool targetExists;
  } cases[] = {
      {"Esc at 300, n at 600: the report come",
       {},
       {{300, "\x1b"}, {600, "n"}},
       kQuestion1 + kAborted,
       300 + kEscDelay,
       false},
      {"Esc at 1300, n at 1600",
       {},
       {{1300, "\x1b"}, {1600, "n"}},
       kQuestion1 + kAborted,
       1300 + kEscDelay,
       false},
      {"both answers come, Esc then y 200 ms later at the overwrite question",
       {{0, kColor + kReport}},
       {{400, "\x1b"}, {600, "y"}},
       kOverwrite + "QUIT",
       400 + kEscDelay,
       true},
      {"Esc at 200, nothing after it",
       {},
       {{200, "\x1b"}},
       kOverwrite + "QUIT",
       200 + kEscDelay,
       true},
      // The report owed until 900: the Esc waits, the n 300 ms after it is its own key.
      {"the report owed: Esc at 300, n at 600",
       {{900, late}},
       {{300, "\x1b"}, {600, "n"}},
       kQuestion1 + kAborted,
       600,
       false},
      {"the report owed: Esc at 300, Enter at 600",
       {{900, late}},
       {{300, "\x1b"}, {600, "\r"}},
       kOverwrite + "QUIT",
       600,
       true},
      // The report's own ESC after the held Esc is no continuation of it: the Esc is taken when
      // the report comes, and the report is still no key.
      {"the report owed: Esc at 300, then the report at 900",
       {{900, late}},
       {{300, "\x1b"}},
       kQuestion1 + kAborted,
       900,
       false},
      // An Esc alone while the report is owed waits for the answers' second.
      {"the report never comes: Esc at 300",
       {{5000, late}},
       {{300, "\x1b"}},
       kQuestion1 + kAborted,
       1000,
       false},
  };
  for (const auto& c : cases) {
    const SentRun sent = runSent(c.typed, {}, c.answers, c.targetExists);
    const ProgramRun& run = sent.run;
    EXPECT_EQ(run.status, 1) << c.label << "\n" << run.screen();
    EXPECT_EQ(run.row(3), c.row3) << c.label << "\n" << run.screen();
    ASSERT_FALSE(run.sentAtMs.empty()) << c.label;
    EXPECT_GE(run.sentAtMs.back() - run.startedAtMs, c.escTakenAt) << c.label;
    EXPECT_LT(run.sentAtMs.back() - run.startedAtMs, c.escTakenAt + 20) << c.label;
    EXPECT_FALSE(sent.files.exists("USERS.DAT") && sent.target() != "old") << c.label;
  }
}

TEST(KeysAsSentTest, TheEndWaitsForAnAnswerStillOwedUntilTheAnswersSecondIsOver) {
  // A batch run reads no key: what the terminal still owes is waited for at the end, and no
  // longer than it may take.
  static const struct {
    const char* label;
    std::vector<TimedBytes> answers;
    bool unanswered;
    long long endsBy;  // after the run's start
  } cases[] = {
      {"answered at once", {}, false, 50},
      {"the report 600 ms late", {{600, kReport}}, false, 650},
      {"the report in pieces", {{600, kReport.substr(0, 1)}, {900, kReport.substr(1)}}, false, 950},
      {"no answer", {}, true, 1050},
  };
  for (const auto& c : cases) {
    MemoryFileSystem files;
    files.put("users.qlm", sourceRecord("Ann", 12));
    KeyScript keys;
    keys.sent = true;
    keys.answers = c.answers;
    keys.unanswered = c.unanswered;
    const ProgramRun run = runProgram(files, {"--batch", "users.qlm", "USERS.DAT"}, keys);
    ASSERT_EQ(run.status, 0) << c.label << "\n" << run.screen();
    EXPECT_EQ(run.questionsAsked, 1) << c.label;
    EXPECT_LE(run.endedAtMs - run.startedAtMs, c.endsBy) << c.label;
    EXPECT_GE(run.endedAtMs - run.startedAtMs, c.endsBy - 50) << c.label;
  }
}

TEST(KeysAsSentTest, ALateColourAnswerTypesNothingAndIsPaintedWhenWhole) {
  // A light background said after the answers' second (a slow link) while the name is typed:
  // whole, the PC's black goes behind the text; in two pieces 300 ms apart, what it said is not
  // known, and in either case the name is as typed.
  const std::string light = "\x1b]11;rgb:ffff/ffff/ffff\x1b\\";
  static const struct {
    const char* label;
    std::vector<TimedBytes> pieces;  // after the position report
    int background;                  // of the editor's row
  } cases[] = {
      {"whole", {{kTyping + 400, light}}, 0},
      {"in two pieces",
       {{kTyping + 400, light.substr(0, 12)}, {kTyping + 700, light.substr(12)}},
       -1},
  };
  for (const auto& c : cases) {
    std::vector<TimedBytes> answers = {{0, kReport}};
    answers.insert(answers.end(), c.pieces.begin(), c.pieces.end());
    const SentRun sent = runSent(
        {{kTyping, "n"}, {kTyping + 300, "xy"}, {kTyping + 800, "z"}, {kTyping + 1500, "\r\r "}},
        {}, answers);
    ASSERT_EQ(sent.run.status, 0) << c.label << "\n" << sent.run.screen();
    EXPECT_EQ(acpField(sent.target(), 0), acpBytes(3, "XYZ")) << c.label;
    EXPECT_EQ(sent.run.row(4), kEditor + "XYZ") << c.label;
    EXPECT_EQ(sent.run.terminal().background(4, 1), c.background) << c.label;
  }
}

TEST(KeysAsSentTest, ATonePlaysOnceWithinItsQuietTime) {
  // A fourth character is refused with a tone of 50 ms; another refused within 50 ms after it
  // ended gets none, one later gets its own; refused keys pasted in a row get one tone between
  // them, the last.
  static const struct {
    const char* label;
    std::vector<TimedBytes> typed;
    std::vector<long long> tonesAt;  // after kTyping
  } cases[] = {
      {"apart",
       {{kTyping, "n"},
        {kTyping + 100, "abcd"},
        {kTyping + 190, "e"},
        {kTyping + 300, "f"},
        {kTyping + 1000, "\r\r "}},
       {100, 300}},
      {"right after the tone's end",
       {{kTyping, "n"}, {kTyping + 100, "abcd"}, {kTyping + 160, "e"}, {kTyping + 1000, "\r\r "}},
       {100}},
      {"pasted", {{kTyping, "n"}, {kTyping + 100, "abcdefgh"}, {kTyping + 1000, "\r\r "}}, {100}},
  };
  for (const auto& c : cases) {
    const SentRun sent = runSent(c.typed);
    ASSERT_EQ(sent.run.status, 0) << c.label << "\n" << sent.run.screen();
    EXPECT_EQ(acpField(sent.target(), 0), acpBytes(3, "ABC")) << c.label;
    std::vector<long long> tonesAt;
    for (const long long at : sent.run.tonesAtMs)
      tonesAt.push_back(at - sent.run.startedAtMs - kTyping);
    EXPECT_EQ(tonesAt, c.tonesAt) << c.label;
    for (const auto& tone : sent.run.tones) EXPECT_EQ(tone, (std::pair<int, int>{1000, 50}));
  }
}

TEST(KeysAsSentTest, KeysFromAPipeAreTheKeysTypedAtATerminal) {
  // The same bytes from a pipe and typed at a terminal, in each character set a locale has:
  // the same name in the record.
  static const struct {
    CharacterSet set;
    const char* label;
    std::string name;  // typed into the editor, then Enter
    std::string acp;   // the record's ACP field
  } cases[] = {
      {CharacterSet::utf8, "UTF-8 é", "\xc3\xa9", acpBytes(1, "\x82")},
      {CharacterSet::utf8, "UTF-8 ü and a",
       "\xc3\xbc"
       "a",
       acpBytes(2,
                "\x81"
                "A")},
      {CharacterSet::utf8, "UTF-8 €: no byte, refused",
       "\xe2\x82\xac"
       "b",
       acpBytes(1, "B")},
      {CharacterSet::utf8, "DEL is Backspace",
       "AB\x7f"
       "C",
       acpBytes(2, "AC")},
      {CharacterSet::utf8, "BS is Backspace",
       "AB\x08"
       "C",
       acpBytes(2, "AC")},
      {CharacterSet::latin1, "ISO-8859-1 é", "\xe9", acpBytes(1, "\x82")},
      {CharacterSet::latin1, "ISO-8859-1: UTF-8 bytes are no é",
       "\xc3\xa9"
       "d",
       acpBytes(1, "D")},
      {CharacterSet::ascii, "C: nothing above ASCII",
       "\xe9\xc3\xa9"
       "e",
       acpBytes(1, "E")},
      {CharacterSet::ascii, "C: DEL is Backspace", "f\x7fg", acpBytes(1, "G")},
  };
  for (const auto& c : cases) {
    std::string acp[2];
    for (const bool terminal : {false, true}) {
      const SentRun sent = runSent(inTurn({"n", c.name + "\r", "\r", " "}),
                                   {.terminal = terminal, .characterSet = c.set});
      const std::string label = std::string(c.label) + (terminal ? ", typed" : ", piped");
      ASSERT_EQ(sent.run.status, 0) << label << "\n" << sent.run.screen();
      acp[terminal ? 1 : 0] = acpField(sent.target(), 0);
      EXPECT_EQ(acpField(sent.target(), 0), c.acp) << label;
    }
    EXPECT_EQ(acp[0], acp[1]) << c.label;
  }
}

}  // namespace
