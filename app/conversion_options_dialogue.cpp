#include "app/conversion_options_dialogue.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/answer_source.h"
#include "app/console_texts.h"
#include "app/key_case.h"
#include "app/name_bytes.h"
#include "app/program_state.h"
#include "console/console.h"
#include "records/target_user.h"
#include "terminal/key_codes.h"

namespace {

// The name editor's field, and the tone for a key it cannot take.
constexpr int kNameRoom = static_cast<int>(kTargetAcpNameCapacity);
constexpr int kToneHertz = 1000;
constexpr int kToneMilliseconds = 50;

// Takes keys until one of Enter, Esc, J, N, Y; every other key, extended keys included, is
// ignored without output.
std::uint8_t takeYesNoKey(Question question) {
  for (;;) {
    const AnswerKey typed = answerKey(question);
    if (typed.extended) continue;
    const std::uint8_t key = upperCasedKey(typed.byte);
    if (key == kEnter || key == kEsc || key == 'J' || key == 'N' || key == 'Y') return key;
  }
}

void writeByte(std::uint8_t byte) {
  const char character = static_cast<char>(byte);
  writeText(std::string_view(&character, 1));
}

// Returns false when the editor was left with Esc.
bool editDefaultAcpName() {
  options.defaultAcpName.clear();
  setTextColor(labelColor);
  writeText("Enter default ACP name [NOR]:");
  setTextColor(valueColor);
  int count = 0;
  bool escaped = false;
  for (bool editing = true; editing;) {
    const AnswerKey typed = answerKey(Question::defaultAcpName);
    if (typed.extended) continue;  // a key, not a character: ignored like a control byte
    const std::uint8_t key = upperCasedKey(typed.byte);
    if (key == kEnter) {
      if (options.defaultAcpName.length() == 0) options.defaultAcpName.assign("NOR");
      editing = false;
    } else if (key == kEsc) {
      escaped = true;
      editing = false;
    } else if (key == kBackspace) {
      if (count > 0) {
        options.defaultAcpName.removeLast();
        writeText("\b \b");
        --count;
      } else {
        playTone(kToneHertz, kToneMilliseconds);
      }
    } else if (!isNameByte(key)) {
      // other control bytes change nothing
    } else if (count < kNameRoom) {
      ++count;
      writeByte(key);
      options.defaultAcpName.append(key);
    } else {
      playTone(kToneHertz, kToneMilliseconds);
    }
  }
  // Wipe what was typed and write the name in its place: after Enter on an empty field nothing
  // is wiped and NOR stands right after the prompt.
  char wipe[3 * kNameRoom];
  int length = 0;
  for (int i = 0; i < count; ++i) wipe[length++] = '\b';
  for (int i = 0; i < count; ++i) wipe[length++] = ' ';
  for (int i = 0; i < count; ++i) wipe[length++] = '\b';
  writeText(std::string_view(wipe, static_cast<std::size_t>(length)));
  writeText(options.defaultAcpName.text());
  writeLine();
  return !escaped;
}

// The command line's ACP map answers no question, but takes the levels it covers from the
// answer just given: said right under it.
void showAcpMapLine() {
  if (options.acpMap == nullptr) return;
  const std::size_t rules = options.acpMap->ruleCount;
  setTextColor(labelColor);
  writeText("  ACP map: ");
  setTextColor(valueColor);
  writeText(std::to_string(rules));
  setTextColor(labelColor);
  writeText(rules == 1 ? " rule, for the levels it covers" : " rules, for the levels they cover");
  writeLine();
}

}  // namespace

bool askConversionOptions() {
  setTextColor(labelColor);
  writeText("Use seclevl as ACP name [YES]:");
  const std::uint8_t first = takeYesNoKey(Question::secLevelAsAcp);
  options.useSecLevelAsAcp = first == 'Y' || first == 'J' || first == kEnter;
  setTextColor(valueColor);
  if (first == kEsc) return false;  // nothing written: the abort line follows on this line
  writeText(first == 'N' ? "NO" : "YES");
  writeLine();
  showAcpMapLine();
  if (first == 'N' && !editDefaultAcpName()) return false;

  setTextColor(labelColor);
  writeText("Are users allowed to enter EALL messages [NO]:");
  const std::uint8_t second = takeYesNoKey(Question::allowEall);
  options.allowEall = second == 'Y' || second == 'J';
  setTextColor(valueColor);
  writeText(options.allowEall ? "YES" : "NO");
  writeLine();
  setTextColor(labelColor);
  writeLine();
  if (second == kEsc) return false;
  // A batch run has no key to wait for: the empty line above stands before the progress line.
  if (!startPromptShown()) return true;

  setTextColor(labelColor);
  writeText("Press a key to start the conversion, press ESC to abort now");
  // Not upper-cased: any key but Esc starts, an extended one too.
  const AnswerKey start = answerKey(Question::start);
  writeLine();
  return start.extended || start.byte != kEsc;
}
