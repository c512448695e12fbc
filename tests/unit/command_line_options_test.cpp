// Reading the option words: where the options end, what they answer, and the ACP name as the
// editor would hold it once typed.
#include "app/command_line_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds every word, as the driver does until the first false; a word after the options must be
// refused and change nothing.
OptionWords read(const std::vector<std::string>& words) {
  // One OptionWords lives through all the words: a repeated or contradicting option can only be
  // told from what earlier words left in it.
  OptionWords options{};
  // Goes false at the first refused word and stays false. The words after it are still fed, so in
  // "a --eall b" the known option --eall must be refused too, and the callers can check that its
  // answer stayed none.
  bool taking = true;
  for (const std::string& word : words) {
    const bool taken = takeOptionWord(options, word);
    EXPECT_TRUE(taking || !taken) << word << " taken after the options ended";
    taking = taking && taken;
  }
  return options;
}

// The length is held apart from the bytes, so the name is built from both and needs no terminator.
// The result is in code page 437, not in the character set the word was typed in.
std::string nameOf(const PresetAnswers& answers) {
  return std::string(reinterpret_cast<const char*>(answers.acpName),
                     static_cast<std::size_t>(answers.acpNameLength));
}

// Reaching a path or running out of words is no fault: the error stays none in all these rows, and
// the count of words taken tells where the paths begin.
TEST(CommandLineOptionsTest, TheOptionsEndAtTheFirstPath) {
  using enum PresetAnswer;
  // clang-format off
  static const struct {
    const char* label;
    std::vector<std::string> words;
    // The "--" that ends the options counts as taken. In "--keep -- --eall b" the count is 2, and
    // --eall is a path that leaves its question unanswered.
    int taken;
    bool batch;
    // none means the question has had no answer, which differs from no. Two options answer
    // secLevelAsAcp: --acp-from-level with yes, and --acp= with no, since a name given outright
    // rules out the level.
    PresetAnswer overwrite, secLevelAsAcp, allowEall;
  } cases[] = {
      {"no options", {"a", "b"}, 0, false, none, none, none},
      {"no words", {}, 0, false, none, none, none},
      {"every question", {"--batch", "--keep", "--acp-from-level", "--no-eall", "a", "b"},
       4, true, no, yes, no},
      {"the other answers", {"--overwrite", "--acp=x", "--eall", "a"}, 3, false, yes, no, yes},
      {"one dash is a path", {"-x.qlm", "--eall", "b"}, 0, false, none, none, none},
      {"a dash and a digit is a path", {"-1", "b"}, 0, false, none, none, none},
      {"-x after -- is a path", {"--", "-x", "b"}, 1, false, none, none, none},
      {"the list's options answer nothing", {"--list", "--csv", "--acp-map=1=A", "a"},
       3, false, none, none, none},
      {"a lone dash is a path", {"--eall", "-", "b"}, 1, false, none, none, yes},
      {"an option after the first path", {"a", "--eall", "b"}, 0, false, none, none, none},
      {"-- ends the options", {"--keep", "--", "--eall", "b"}, 2, false, no, none, none},
      {"a second -- is a path", {"--", "--", "b"}, 1, false, none, none, none},
      {"options only", {"--batch", "--eall"}, 2, true, none, none, yes},
      // An option of its own and the start of one with a value: never a value given apart.
      {"--backup alone", {"--backup", "a", "b"}, 1, false, none, none, none},
      {"--backup with its suffix", {"--backup=.old", "a"}, 1, false, none, none, none},
  };
  // clang-format on
  for (const auto& c : cases) {
    const OptionWords options = read(c.words);
    EXPECT_EQ(options.error, OptionError::none) << c.label;
    EXPECT_EQ(options.taken, c.taken) << c.label;
    EXPECT_EQ(options.answers.batch, c.batch) << c.label;
    EXPECT_EQ(options.answers.overwrite, c.overwrite) << c.label;
    EXPECT_EQ(options.answers.secLevelAsAcp, c.secLevelAsAcp) << c.label;
    EXPECT_EQ(options.answers.allowEall, c.allowEall) << c.label;
  }
}

// The first fault is final: its kind and its places must survive whatever words come later.
TEST(CommandLineOptionsTest, AFaultNamesItsWord) {
  using enum OptionError;
  // clang-format off
  static const struct {
    const char* label;
    std::vector<std::string> words;
    OptionError error;
    // Places count from 1, and 0 stands for no word. earlierWord is set only where two words
    // clash, and names the one that clashes: in "--keep --acp=a --acp-from-level" it is 2, because
    // --keep answers another question.
    int faultyWord, earlierWord;
  } cases[] = {
      {"unknown", {"--eall", "--frob", "a"}, unknownOption, 2, 0},
      {"--acp without =", {"--acp", "a"}, valueApart, 1, 0},
      {"--acp-map without =", {"--eall", "--acp-map", "5=A"}, valueApart, 2, 0},
      {"a dash and a letter", {"--eall", "-x", "a"}, unknownOption, 2, 0},
      {"--list twice", {"--list", "--list"}, givenTwice, 2, 1},
      {"--acp-map= twice", {"--acp-map=1=A", "--acp-map=2=B"}, givenTwice, 2, 1},
      {"the same option", {"--eall", "--batch", "--eall"}, givenTwice, 3, 1},
      {"--acp= with two names", {"--acp=a", "--acp=b"}, givenTwice, 2, 1},
      {"--batch twice", {"--batch", "--batch"}, givenTwice, 2, 1},
      {"--any-records twice", {"--any-records", "--eall", "--any-records"}, givenTwice, 3, 1},
      {"yes, then no", {"--eall", "--no-eall"}, contradicting, 2, 1},
      {"a name, then the level", {"--keep", "--acp=a", "--acp-from-level"}, contradicting, 3, 2},
      {"keep, then overwrite", {"--keep", "--overwrite"}, contradicting, 2, 1},
      {"no name", {"--acp="}, acpNameLength, 1, 0},
      {"a fault stops the options", {"--frob", "--eall", "--eall"}, unknownOption, 1, 0},
  };
  // clang-format on
  for (const auto& c : cases) {
    // read() goes on feeding after a fault. In "--frob --eall --eall" the repeated --eall must
    // therefore not replace the unknown option at word 1.
    const OptionWords options = read(c.words);
    EXPECT_EQ(options.error, c.error) << c.label;
    EXPECT_EQ(options.faultyWord, c.faultyWord) << c.label;
    EXPECT_EQ(options.earlierWord, c.earlierWord) << c.label;
  }
}

// read() leaves the character set at its default, under which these values are read as UTF-8. The
// limit of three counts characters and not bytes: three of two bytes each pass with six bytes,
// four of them fail.
TEST(CommandLineOptionsTest, TheNameIsTakenAsTypedKeys) {
  // clang-format off
  static const struct {
    const char* label;
    std::string value;
    // The two faults are kept apart: acpNameLength for too many characters, acpNameCharacter for
    // bytes that typing could not have put into the name.
    OptionError error;
    std::string name;  // code page 437 bytes
  } cases[] = {
      {"a to z upper-cased", "nor", OptionError::none, "NOR"},
      {"one character", "x", OptionError::none, "X"},
      {"digits and signs stay", "1+z", OptionError::none, "1+Z"},
      {"a blank is a character", "a b", OptionError::none, "A B"},
      {"byte 31 is a character", "\x1f", OptionError::none, "\x1f"},
      {"letters above ASCII are not upper-cased", "\xc3\xa9\xc3\xb6", OptionError::none, "\x82\x94"},
      {"three characters of two bytes each", "\xc3\xa9\xc3\xa9\xc3\xa9", OptionError::none,
       "\x82\x82\x82"},
      {"a box drawing character", "\xe2\x95\x94", OptionError::none, "\xc9"},
      {"four characters", "abcd", OptionError::acpNameLength, ""},
      {"four characters of two bytes", "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9",
       OptionError::acpNameLength, ""},
      {"a control byte", "a\x1e", OptionError::acpNameCharacter, ""},
      {"Tab", "\t", OptionError::acpNameCharacter, ""},
      {"Esc", "\x1b", OptionError::acpNameCharacter, ""},
      {"Delete is Backspace when typed", "\x7f", OptionError::acpNameCharacter, ""},
      {"a glyph of the lower half is not typed", "\xe2\x98\xba", OptionError::acpNameCharacter, ""},
      {"no code page 437 byte", "\xe2\x82\xac", OptionError::acpNameCharacter, ""},
      {"a Latin-1 byte", "\xe9", OptionError::acpNameCharacter, ""},
      {"a cut UTF-8 character", "a\xc3", OptionError::acpNameCharacter, ""},
      {"an overlong form", "\xc1\x81", OptionError::acpNameCharacter, ""},
  };
  // clang-format on
  for (const auto& c : cases) {
    // The name is word 1 in every row, which is why a refused one must give 1 as the faulty word.
    // After such a fault read() also checks that --eall is refused.
    const OptionWords options = read({"--acp=" + c.value, "--eall", "a"});
    EXPECT_EQ(options.error, c.error) << c.label;
    if (c.error == OptionError::none) {
      EXPECT_EQ(options.answers.secLevelAsAcp, PresetAnswer::no) << c.label;
      EXPECT_EQ(nameOf(options.answers), c.name) << c.label;
    } else {
      EXPECT_EQ(options.faultyWord, 1) << c.label;
      // A refused name must leave the question as if --acp= had not been given, so that no answer
      // rests on it.
      EXPECT_EQ(options.answers.secLevelAsAcp, PresetAnswer::none) << c.label;
    }
  }
}

// The same letter must end as the same code page 437 byte whichever way it arrives: e acute is the
// one byte E9 here and the two bytes C3 A9 in the UTF-8 test above, and both give 82.
TEST(CommandLineOptionsTest, TheAcpNameIsReadInTheLocalesCharacterSet) {
  // As typed bytes are read: ISO-8859-1 one byte a character, ASCII nothing above 0x7F.
  static const struct {
    const char* label;
    CharacterSet set;
    std::string value;
    OptionError error;
    std::string name;
  } cases[] = {
      {"ISO-8859-1: e acute and o umlaut", CharacterSet::latin1, "\xe9\xf6", OptionError::none,
       "\x82\x94"},
      {"ISO-8859-1: small letters upper-cased", CharacterSet::latin1, "ab\xe9", OptionError::none,
       "AB\x82"},
      {"ISO-8859-1: UTF-8 bytes are two characters code page 437 lacks", CharacterSet::latin1,
       "\xc3\xa9", OptionError::acpNameCharacter, ""},
      {"ISO-8859-1: a C1 control", CharacterSet::latin1, "\x9b", OptionError::acpNameCharacter, ""},
      {"ISO-8859-1: four characters", CharacterSet::latin1, "\xe9\xe9\xe9\xe9",
       OptionError::acpNameLength, ""},
      {"ASCII: letters", CharacterSet::ascii, "nor", OptionError::none, "NOR"},
      {"ASCII: byte 31", CharacterSet::ascii, "\x1f", OptionError::none, "\x1f"},
      {"ASCII: a byte above 0x7F", CharacterSet::ascii, "\xe9", OptionError::acpNameCharacter, ""},
      {"ASCII: UTF-8", CharacterSet::ascii, "\xc3\xa9", OptionError::acpNameCharacter, ""},
      {"ASCII: byte 30", CharacterSet::ascii, "\x1e", OptionError::acpNameCharacter, ""},
  };
  for (const auto& c : cases) {
    OptionWords options{};
    // Has to be set before the word is taken, because the name is decoded while its word is read.
    // That is why this test doesn't go through read(), which starts from the default set.
    options.characterSet = c.set;
    // The return value alone doesn't tell a fault from the ordinary end of the options, as both
    // give false; the error field does, and is compared next.
    EXPECT_TRUE(takeOptionWord(options, "--acp=" + c.value) == (c.error == OptionError::none))
        << c.label;
    EXPECT_EQ(options.error, c.error) << c.label;
    if (c.error == OptionError::none) {
      EXPECT_EQ(nameOf(options.answers), c.name) << c.label;
    }
  }
}

// These options choose what the list does and answer none of the conversion's questions, so they
// have fields of their own beside the answers.
TEST(CommandLineOptionsTest, TheListsOptionsAreNoted) {
  const OptionWords options = read({"--eall", "--list", "--acp-map=@rules", "--csv", "u.qlm"});
  EXPECT_TRUE(options.list);
  EXPECT_TRUE(options.csv);
  // Kept as the word's place, counted from 1: --acp-map=@rules is the third word.
  EXPECT_EQ(options.acpMapWord, 3);
  EXPECT_EQ(options.answers.allowEall, PresetAnswer::yes);
}

// --csv may come before --list, so a missing --list can't be judged word by word.
// finishOptionWords makes that check, and has to be called once all the words are in.
TEST(CommandLineOptionsTest, CsvAndJsonGoWithList) {
  static const struct {
    const char* label;
    std::vector<std::string> words;
    OptionError error;
    int faultyWord;
  } cases[] = {
      {"--csv alone", {"--eall", "--csv", "u.qlm"}, OptionError::csvWithoutList, 2},
      {"--csv before --list", {"--csv", "--list", "u.qlm"}, OptionError::none, 0},
      {"an earlier fault stays", {"--frob", "--csv"}, OptionError::unknownOption, 1},
      {"--json alone", {"--json", "u.qlm"}, OptionError::csvWithoutList, 1},
      {"--json with --list", {"--list", "--json", "u.qlm"}, OptionError::none, 0},
      {"--csv and --json", {"--list", "--csv", "--json", "u.qlm"}, OptionError::contradicting, 3},
      {"--json twice", {"--list", "--json", "--json", "u.qlm"}, OptionError::givenTwice, 3},
  };
  for (const auto& c : cases) {
    // Not const as in the other tests: finishOptionWords records the fault it finds in the same
    // object.
    OptionWords options = read(c.words);
    // False also when the fault is older than this call: "--frob --csv" keeps unknownOption at
    // word 1 and doesn't turn into a complaint about --csv.
    EXPECT_EQ(finishOptionWords(options), c.error == OptionError::none) << c.label;
    EXPECT_EQ(options.error, c.error) << c.label;
    EXPECT_EQ(options.faultyWord, c.faultyWord) << c.label;
    if (c.error == OptionError::none) {
      // Goes by position: --json is expected as the second word and --csv as the first, which
      // holds for the two rows without a fault. A new accepted row with either of them elsewhere
      // would fail here.
      EXPECT_EQ(options.json, c.words[1] == "--json") << c.label;
      EXPECT_EQ(options.csv, c.words[0] == "--csv") << c.label;
    }
  }
}

// The hint under a faulty word: the value joined with "=", or the option a misspelt word is
// closest to; none when nothing is close enough to be meant.
TEST(CommandLineOptionsTest, AFaultyWordGetsTheHintOfWhatWasMeant) {
  // clang-format off
  static const struct {
    const char* label;
    std::vector<std::string> words;
    // Empty where no hint is to be given. A capital word after the =, as in --acp=NAME, is a
    // placeholder shown when there is no value to repeat.
    std::string hint;
  } cases[] = {
      {"a value as the next word", {"--acp", "NOR", "u.qlm", "U.DAT"}, "--acp=NOR"},
      {"no next word", {"--acp"}, "--acp=NAME"},
      {"the map's rules as the next word", {"--acp-map", "5=A,6=B", "u.qlm"}, "--acp-map=5=A,6=B"},
      {"a letter left out", {"--overwite", "u.qlm"}, "--overwrite"},
      {"a letter too many", {"--batchh"}, "--batch"},
      {"a letter changed", {"--keap"}, "--keep"},
      {"two letters swapped", {"--acp-form-level"}, "--acp-from-level"},
      {"two swapped in a short one", {"--cvs"}, "--csv"},
      {"another case", {"--EALL"}, "--eall"},
      {"a dash left out", {"--noeall"}, "--no-eall"},
      {"three dashes", {"---batch"}, "--batch"},
      {"a misspelt option keeps its value", {"--acp-mpa=5=A"}, "--acp-map=5=A"},
      {"a misspelt value option without one", {"--acpmap"}, "--acp-map=RULES"},
      {"the help, misspelt", {"--hlep"}, "--help"},
      {"a short option in the other case", {"-v"}, "-V"},
      {"a letter that is no short option", {"-x"}, ""},
      {"nothing close", {"--frob"}, ""},
      {"too far from --help", {"--help-me"}, ""},
      {"an option's name with a value it takes none of", {"--help=all"}, ""},
  };
  // clang-format on
  for (const auto& c : cases) {
    const OptionWords options = read(c.words);
    // Must stop the test: without a fault faultyWord is 0, and the index faulty - 1 below would
    // wrap round to a huge number.
    ASSERT_NE(options.error, OptionError::none) << c.label;
    // Counted from 1, so as an index from 0 it already points at the word after the faulty one.
    // For "--acp NOR" it is 1: words[1] is NOR, the next word, and words[0] is --acp.
    const std::size_t faulty = static_cast<std::size_t>(options.faultyWord);
    // A faulty word at the very end has no next one; the empty text stands for that, and "--acp"
    // alone then gets --acp=NAME.
    const std::string next = faulty < c.words.size() ? c.words[faulty] : "";
    EXPECT_EQ(optionHint(options, c.words[faulty - 1], next), c.hint) << c.label;
  }
}

}  // namespace
