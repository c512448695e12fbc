#include "app/answer_source.h"

#include "console/console.h"
#include "console/key_input.h"
#include "terminal/key_codes.h"

namespace {

constexpr int kNoKey = -1;

PresetAnswers preset;  // zero: nothing answered, keys are read
int nameKeysGiven;     // of the name editor's keys: the name's bytes, then Enter

int yesNoKey(PresetAnswer answer) {
  switch (answer) {
    case PresetAnswer::yes:
      return 'Y';
    case PresetAnswer::no:
      return 'N';
    case PresetAnswer::none:
      break;
  }
  return kNoKey;
}

int presetKey(Question question) {
  switch (question) {
    case Question::anyRecords:
    case Question::replaceUserbase:
      return yesNoKey(preset.anyRecords);
    case Question::overwrite:
      return yesNoKey(preset.overwrite);
    case Question::secLevelAsAcp:
      return yesNoKey(preset.secLevelAsAcp);
    case Question::defaultAcpName:
      if (preset.acpNameLength == 0) break;
      if (nameKeysGiven < preset.acpNameLength) return preset.acpName[nameKeysGiven++];
      if (nameKeysGiven++ == preset.acpNameLength) return kEnter;
      break;
    case Question::allowEall:
      return yesNoKey(preset.allowEall);
    case Question::start:
      break;
  }
  return kNoKey;
}

// Enter takes what the brackets show; the overwrite question's default would destroy a file,
// so a batch run declines it unless --overwrite said yes. A file that holds no user records, and
// a target that reads as a userbase, are declined unless --any-records said yes.
bool asksAboutAFile(Question question) {
  return question == Question::anyRecords || question == Question::replaceUserbase;
}
std::uint8_t batchDefault(Question question) {
  return question == Question::overwrite || asksAboutAFile(question) ? 'N' : kEnter;
}

}  // namespace

void presetAnswers(const PresetAnswers& answers) {
  preset = answers;
  nameKeysGiven = 0;
}

AnswerKey answerKey(Question question, CallSite where) {
  if (const int key = presetKey(question); key != kNoKey) {
    return {static_cast<std::uint8_t>(key), false};
  }
  if (preset.batch || (asksAboutAFile(question) && !keysFromKeyboard())) {
    return {batchDefault(question), false};
  }
  const std::uint8_t key = readKey(where);
  // The scan code follows at once.
  if (key == kExtendedKey) return {readKey(where), true};
  return {key, false};
}

bool overwriteDeclinedByBatch() { return preset.batch && preset.overwrite == PresetAnswer::none; }

bool fileQuestionsDeclinedUnasked() {
  return preset.anyRecords == PresetAnswer::none && (preset.batch || !keysFromKeyboard());
}

bool startPromptShown() { return !preset.batch; }
