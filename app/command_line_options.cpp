#include "app/command_line_options.h"

#include <cstddef>

#include "app/key_case.h"
#include "platform/help_habits.h"
#include "platform/terminal/cp437.h"
#include "platform/terminal/utf8_to_cp437.h"

namespace {

// What an option answers; two options of one group exclude each other. The values index
// OptionWords::answeredBy.
enum Group { kOverwrite, kSecLevelAsAcp, kAllowEall, kBatch };

struct Option {
  std::string_view word;  // with takesName, the part before the name
  Group group;
  PresetAnswer answer;  // yes for --batch
  bool takesName;
};

constexpr Option kOptions[] = {
    {"--overwrite", kOverwrite, PresetAnswer::yes, false},
    {"--keep", kOverwrite, PresetAnswer::no, false},
    {"--acp-from-level", kSecLevelAsAcp, PresetAnswer::yes, false},
    {"--acp=", kSecLevelAsAcp, PresetAnswer::no, true},
    {"--eall", kAllowEall, PresetAnswer::yes, false},
    {"--no-eall", kAllowEall, PresetAnswer::no, false},
    {"--batch", kBatch, PresetAnswer::yes, false},
};

constexpr std::string_view kEndOfOptions = "--";
constexpr int kNameRoom = 3;
// Typed, bytes 0 to 30 are keys the name editor ignores or acts on (Backspace, Enter, Esc), and
// Delete arrives as Backspace: none of them is a character of the name.
constexpr int kFirstNameByte = 31;
constexpr int kDelete = 0x7F;

const Option* optionNamed(std::string_view word) {
  for (const Option& option : kOptions) {
    if (option.takesName ? word.starts_with(option.word) : word == option.word) return &option;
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
      break;
  }
  return nullptr;
}

// The name as the editor holds it once its characters have been typed: ASCII as itself, any
// other character as the code page 437 byte that the keyboard gives for it, a to z upper-cased.
OptionError readAcpName(std::string_view value, std::uint8_t (&name)[kNameRoom], int& length) {
  int count = 0;
  while (!value.empty()) {
    int byte = static_cast<std::uint8_t>(value[0]);
    std::size_t used = 1;
    if (byte >= 0x80) {
      char32_t codePoint = 0;
      used = static_cast<std::size_t>(decodeUtf8Character(value, codePoint));
      if (used == 0) return OptionError::acpNameCharacter;
      byte = byteForTypedCharacter(codePoint);  // -1: no byte of code page 437
    }
    if (byte < kFirstNameByte || byte == kDelete) return OptionError::acpNameCharacter;
    if (count < kNameRoom) name[count] = upperCasedKey(static_cast<std::uint8_t>(byte));
    ++count;
    value.remove_prefix(used);
  }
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
    const OptionError error = readAcpName(word.substr(option->word.size()), name, nameLength);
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
