#include "app/command_line_options.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "app/key_case.h"
#include "app/name_bytes.h"
#include "process/help_habits.h"
#include "terminal/character_set.h"
#include "terminal/cp437.h"
#include "terminal/key_codes.h"
#include "terminal/utf8_decoder.h"

namespace {

// What an option answers; two options of one group exclude each other. The values index
// OptionWords::answeredBy.
enum Group {
  kOverwrite,
  kSecLevelAsAcp,
  kAllowEall,
  kBatch,
  kAnyRecords,
  kList,
  kListForm,
  kAcpMap,
  kBackup
};

struct Option {
  std::string_view word;  // with a value, the part before it, "=" included
  Group group;
  PresetAnswer answer;     // yes for the options that answer no question
  std::string_view value;  // what the value is called in the help; empty: the option takes none
};

constexpr Option kOptions[] = {
    {"--overwrite", kOverwrite, PresetAnswer::yes, {}},
    {"--keep", kOverwrite, PresetAnswer::no, {}},
    {"--acp-from-level", kSecLevelAsAcp, PresetAnswer::yes, {}},
    {"--acp=", kSecLevelAsAcp, PresetAnswer::no, "NAME"},
    {"--eall", kAllowEall, PresetAnswer::yes, {}},
    {"--no-eall", kAllowEall, PresetAnswer::no, {}},
    {"--batch", kBatch, PresetAnswer::yes, {}},
    {"--any-records", kAnyRecords, PresetAnswer::yes, {}},
    {"--list", kList, PresetAnswer::yes, {}},
    {"--csv", kListForm, PresetAnswer::yes, {}},
    {"--json", kListForm, PresetAnswer::yes, {}},
    {"--acp-map=", kAcpMap, PresetAnswer::yes, "RULES"},
    {"--backup", kBackup, PresetAnswer::yes, {}},
    {"--backup=", kBackup, PresetAnswer::yes, "SUFFIX"},
};

// The words that answer alone, which a misspelt word may have meant too.
constexpr std::string_view kInfoWords[] = {"--help", "-h", "--version", "-V"};

// A backup's name is the target's with the suffix after it, as GNU cp --backup=simple names it.
constexpr std::string_view kDefaultBackupSuffix = "~";

constexpr std::string_view kEndOfOptions = "--";
constexpr std::string_view kCsvWord = "--csv";
constexpr int kNameRoom = static_cast<int>(kTargetAcpNameCapacity);

bool takesValue(const Option& option) { return !option.value.empty(); }

const Option* optionNamed(std::string_view word) {
  for (const Option& option : kOptions) {
    if (takesValue(option) ? word.starts_with(option.word) : word == option.word) return &option;
  }
  return nullptr;
}

// An option that takes a value, named without its "=" ("--acp"): the value was given apart.
const Option* optionWithoutValue(std::string_view word) {
  for (const Option& option : kOptions) {
    if (takesValue(option) && word == option.word.substr(0, option.word.size() - 1)) {
      return &option;
    }
  }
  return nullptr;
}

// A single letter after one "-" is an option's form (-h, -V), never a path's: an unknown one
// is a mistyped option, and a file of that name is reached as ./-x or after "--".
bool isShortOptionForm(std::string_view word) {
  if (word.size() != 2 || word[0] != '-') return false;
  const char letter = word[1];
  return (letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z');
}

char lowerCased(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The edits that make one word the other, each a letter left out, one put in, one changed or
// two neighbours swapped; case does not count. Words of options are short: the table fits.
constexpr std::size_t kLongestCompared = 32;

std::size_t editDistance(std::string_view a, std::string_view b) {
  if (a.size() > kLongestCompared || b.size() > kLongestCompared) return kLongestCompared;
  std::size_t d[kLongestCompared + 1][kLongestCompared + 1];
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t changed = lowerCased(a[i - 1]) == lowerCased(b[j - 1]) ? 0 : 1;
      std::size_t best = std::min(d[i - 1][j] + 1, d[i][j - 1] + 1);
      best = std::min(best, d[i - 1][j - 1] + changed);
      if (i > 1 && j > 1 && lowerCased(a[i - 1]) == lowerCased(b[j - 2]) &&
          lowerCased(a[i - 2]) == lowerCased(b[j - 1])) {
        best = std::min(best, d[i - 2][j - 2] + 1);
      }
      d[i][j] = best;
    }
  }
  return d[a.size()][b.size()];
}

// How far a word may be from an option it is taken to mean: a short option's letter only in
// the other case, a short word one edit, a longer one two.
std::size_t editsAllowed(std::string_view option) {
  std::size_t letters = option.size();
  while (letters > 0 && option[option.size() - letters] == '-') --letters;
  return letters >= 5 ? 2 : letters >= 2 ? 1 : 0;
}

// The answer that a group's options give; --batch, a flag of its own, has none.
PresetAnswer* answerOf(PresetAnswers& answers, Group group) {
  switch (group) {
    case kOverwrite:
      return &answers.overwrite;
    case kSecLevelAsAcp:
      return &answers.secLevelAsAcp;
    case kAllowEall:
      return &answers.allowEall;
    case kAnyRecords:
      return &answers.anyRecords;
    case kBatch:
    case kList:
    case kListForm:
    case kAcpMap:
    case kBackup:
      break;
  }
  return nullptr;
}

}  // namespace

// The name as the editor holds it once its characters have been typed in `set`, the locale's
// character set: ASCII as itself, any other character as the code page 437 byte that the
// keyboard gives for it, a to z upper-cased. What the editor refuses is refused here: bytes 0 to
// 30, a character code page 437 lacks, and Delete, which a terminal sends for Backspace.

OptionError readAcpName(std::string_view value, CharacterSet set, std::uint8_t (&name)[kNameRoom],
                        int& length) {
  int count = 0;
  Utf8Decoder utf8 = {};
  for (const char c : value) {
    const auto byte = static_cast<std::uint8_t>(c);
    int typed = byte;
    if (set != CharacterSet::utf8) {
      if (byte >= 0x80) typed = typedByteIn(set, byte);  // -1: no byte of code page 437
    } else {
      char32_t character = 0;
      const Utf8Step step = decodeUtf8Byte(utf8, byte, character);
      if (step == Utf8Step::pending) continue;
      if (step != Utf8Step::character) return OptionError::acpNameCharacter;
      typed = character < 0x80 ? static_cast<int>(character) : byteForTypedCharacter(character);
    }
    if (typed < 0 || !isNameByte(static_cast<std::uint8_t>(typed)) || typed == kDelete) {
      return OptionError::acpNameCharacter;
    }
    if (count < kNameRoom) name[count] = upperCasedKey(static_cast<std::uint8_t>(typed));
    ++count;
  }
  if (utf8.remaining > 0) return OptionError::acpNameCharacter;  // cut off in a character
  if (count < 1 || count > kNameRoom) return OptionError::acpNameLength;
  length = count;
  return OptionError::none;
}

namespace {

bool fail(OptionWords& words, OptionError error) {
  words.error = error;
  words.faultyWord = words.taken + 1;
  words.ended = true;
  return false;
}

}  // namespace

InfoRequest infoRequestOf(std::string_view word) {
  if (word == "--help" || word == "-h") return InfoRequest::help;
  if (!platformHelpWord().empty() && word == platformHelpWord()) return InfoRequest::help;
  if (word == "--version" || word == "-V") return InfoRequest::version;
  return InfoRequest::none;
}

bool takeOptionWord(OptionWords& words, std::string_view word) {
  if (words.ended) return false;
  if (word == kEndOfOptions) {
    ++words.taken;
    words.ended = true;
    words.endMarked = true;
    return true;
  }
  // Alone, the word was answered before the run began.
  if (infoRequestOf(word) != InfoRequest::none) return fail(words, OptionError::notAlone);
  if (isShortOptionForm(word)) return fail(words, OptionError::unknownOption);
  if (!word.starts_with(kEndOfOptions)) {
    words.ended = true;  // the first path
    return false;
  }
  // "--backup" is an option of its own as well as the start of "--backup=SUFFIX".
  const Option* option = optionNamed(word);
  if (option == nullptr && optionWithoutValue(word) != nullptr) {
    return fail(words, OptionError::valueApart);
  }
  if (option == nullptr) return fail(words, OptionError::unknownOption);

  std::uint8_t name[kNameRoom] = {};
  int nameLength = 0;
  if (option->group == kSecLevelAsAcp && takesValue(*option)) {
    const OptionError error =
        readAcpName(word.substr(option->word.size()), words.characterSet, name, nameLength);
    if (error != OptionError::none) return fail(words, error);
  }

  PresetAnswers& answers = words.answers;
  PresetAnswer* answer = answerOf(answers, option->group);
  if (const int earlier = words.answeredBy[option->group]; earlier != 0) {
    // --acp=A after --acp=B is the same option twice, whatever the names.
    words.earlierWord = earlier;
    // --csv and --json are two forms of one list.
    const bool same = option->group == kListForm ? words.csv == (option->word == kCsvWord)
                      : answer == nullptr        ? true
                                                 : *answer == option->answer;
    return fail(words, same ? OptionError::givenTwice : OptionError::contradicting);
  }
  if (option->group == kBackup) {
    const std::string_view suffix =
        takesValue(*option) ? word.substr(option->word.size()) : kDefaultBackupSuffix;
    if (suffix.empty() || suffix.find_first_of("/\\") != std::string_view::npos) {
      return fail(words, OptionError::backupSuffix);
    }
    words.answeredBy[option->group] = words.taken + 1;
    words.backup = true;
    words.backupSuffix = std::string(suffix);
    ++words.taken;
    return true;
  }
  words.answeredBy[option->group] = words.taken + 1;
  if (answer != nullptr) *answer = option->answer;
  switch (option->group) {
    case kBatch:
      answers.batch = true;
      break;
    case kList:
      words.list = true;
      break;
    case kListForm:
      words.csv = option->word == kCsvWord;
      words.json = !words.csv;
      break;
    case kAcpMap:
      words.acpMapWord = words.taken + 1;  // its rules are read once the options are taken
      break;
    case kAnyRecords:
    case kOverwrite:
    case kSecLevelAsAcp:
    case kAllowEall:
    case kBackup:
      break;
  }
  if (option->group == kSecLevelAsAcp && takesValue(*option)) {
    for (int i = 0; i < nameLength; ++i) answers.acpName[i] = name[i];
    answers.acpNameLength = nameLength;
  }
  ++words.taken;
  return true;
}

bool takeLaterWord(OptionWords& words, int n, std::string_view word) {
  if (words.endMarked || words.error != OptionError::none) return true;
  OptionError error = OptionError::none;
  if (infoRequestOf(word) != InfoRequest::none) {
    error = OptionError::notAlone;
  } else if (word.starts_with(kEndOfOptions)) {
    error = OptionError::afterPaths;
  } else {
    return true;
  }
  words.error = error;
  words.faultyWord = n;
  return false;
}

bool finishOptionWords(OptionWords& words) {
  if (words.error != OptionError::none) return false;
  if ((words.csv || words.json) && !words.list) {
    words.error = OptionError::csvWithoutList;
    words.faultyWord = words.answeredBy[kListForm];
    return false;
  }
  return true;
}

std::string optionHint(const OptionWords& words, std::string_view faulty, std::string_view next) {
  if (words.error == OptionError::valueApart) {
    const Option* option = optionWithoutValue(faulty);
    if (option == nullptr) return {};
    return std::string(option->word) + std::string(next.empty() ? option->value : next);
  }
  if (words.error != OptionError::unknownOption) return {};
  // The part before a "=" is the option's name; a value after it goes with the option meant.
  const std::size_t equals = faulty.find('=');
  const std::string_view named = faulty.substr(0, equals);
  const std::string_view value =
      equals == std::string_view::npos ? std::string_view{} : faulty.substr(equals + 1);
  std::string_view closest;
  std::string_view closestValue;
  std::size_t closestEdits = kLongestCompared;
  const auto weigh = [&](std::string_view spelt, std::string_view valueName) {
    const std::size_t edits = editDistance(named, spelt);
    if (edits <= editsAllowed(spelt) && edits < closestEdits) {
      closest = spelt;
      closestValue = valueName;
      closestEdits = edits;
    }
  };
  for (const Option& option : kOptions) {
    weigh(takesValue(option) ? option.word.substr(0, option.word.size() - 1) : option.word,
          option.value);
  }
  for (const std::string_view word : kInfoWords) weigh(word, {});
  if (closest.empty() || closest == named) return {};
  if (closestValue.empty()) return std::string(closest);
  return std::string(closest) + "=" + std::string(value.empty() ? closestValue : value);
}
