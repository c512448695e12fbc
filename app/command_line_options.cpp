#include "app/command_line_options.h"

#include <cstddef>
#include <string>

#include "app/key_case.h"
#include "platform/help_habits.h"
#include "platform/terminal/character_set.h"
#include "platform/terminal/cp437.h"
#include "platform/terminal/key_codes.h"
#include "platform/terminal/utf8_decoder.h"

namespace {

// What an option answers; two options of one group exclude each other. The values index
// OptionWords::answeredBy.
enum Group { kOverwrite, kSecLevelAsAcp, kAllowEall, kBatch, kBackup };

struct Option {
  std::string_view word;  // with takesName or takesSuffix, the part before the value
  Group group;
  PresetAnswer answer;  // yes for --batch and --backup
  bool takesName;
  bool takesSuffix = false;
};

constexpr Option kOptions[] = {
    {"--overwrite", kOverwrite, PresetAnswer::yes, false},
    {"--keep", kOverwrite, PresetAnswer::no, false},
    {"--acp-from-level", kSecLevelAsAcp, PresetAnswer::yes, false},
    {"--acp=", kSecLevelAsAcp, PresetAnswer::no, true},
    {"--eall", kAllowEall, PresetAnswer::yes, false},
    {"--no-eall", kAllowEall, PresetAnswer::no, false},
    {"--batch", kBatch, PresetAnswer::yes, false},
    {"--backup", kBackup, PresetAnswer::yes, false},
    {"--backup=", kBackup, PresetAnswer::yes, false, true},
};

// A backup's name is the target's with the suffix after it, as GNU cp --backup=simple names it.
constexpr std::string_view kDefaultBackupSuffix = "~";

constexpr std::string_view kEndOfOptions = "--";
constexpr int kNameRoom = 3;

const Option* optionNamed(std::string_view word) {
  for (const Option& option : kOptions) {
    const bool takesValue = option.takesName || option.takesSuffix;
    if (takesValue ? word.starts_with(option.word) : word == option.word) return &option;
  }
  return nullptr;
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
    case kBatch:
    case kBackup:
      break;
  }
  return nullptr;
}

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
  if (!word.starts_with(kEndOfOptions)) {
    words.ended = true;  // the first path
    return false;
  }
  const Option* option = optionNamed(word);
  if (option == nullptr) return fail(words, OptionError::unknownOption);

  std::uint8_t name[kNameRoom] = {};
  int nameLength = 0;
  if (option->takesName) {
    const OptionError error =
        readAcpName(word.substr(option->word.size()), words.characterSet, name, nameLength);
    if (error != OptionError::none) return fail(words, error);
  }

  PresetAnswers& answers = words.answers;
  PresetAnswer* answer = answerOf(answers, option->group);
  if (const int earlier = words.answeredBy[option->group]; earlier != 0) {
    // --acp=A after --acp=B is the same option twice, whatever the names.
    words.earlierWord = earlier;
    const bool same = answer == nullptr || *answer == option->answer;
    return fail(words, same ? OptionError::givenTwice : OptionError::contradicting);
  }
  if (option->group == kBackup) {
    const std::string_view suffix =
        option->takesSuffix ? word.substr(option->word.size()) : kDefaultBackupSuffix;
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
  if (answer == nullptr) {
    answers.batch = true;
  } else {
    *answer = option->answer;
  }
  if (option->takesName) {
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
