// Where each question gets its keys: from the keyboard, or from the answers that the command
// line gave in advance, handed over as the keys that type them, so that the question shows and
// stores them exactly as typed ones.
#pragma once

#include <cstdint>

#include "app/command_line_options.h"
#include "process/call_site.h"

enum class Question {
  anyRecords,       // the first record is no user's: convert the file anyway?
  overwrite,        // the target exists: overwrite it?
  replaceUserbase,  // the target reads as a userbase: replace it all the same?
  secLevelAsAcp,    // question 1
  defaultAcpName,   // the name editor
  allowEall,        // question 2
  start,            // the key that starts the conversion
};

// The command line's answers, for every question asked from now on. Until this is called,
// every key is read from the console.
void presetAnswers(const PresetAnswers& answers);

// One key as the operator pressed it: an ordinary key's byte, or an extended key (function,
// cursor and Alt keys), which the console gives as 0 and then its scan code. An extended key
// is one key that no question and no editor takes; its scan code is never a typed byte.
struct AnswerKey {
  std::uint8_t byte;  // the key's byte; for an extended key its scan code
  bool extended;
};

// The next key for `question`: the preset answer when the command line gave one (for the name
// editor, the name's bytes and then Enter); in a batch run, the key that takes the question's
// default, N at the overwrite question, at the question whether to convert a file that holds
// no user records and at the one whether to replace a target that reads as a userbase, which
// two are N too when the keys come from no keyboard (a script cannot see the files); otherwise a
// key from readKey, an extended key's two bytes read together. `where` is the question's own call,
// for the run-time stop report of a failed read.
AnswerKey answerKey(Question question, CallSite where = CallSite::here());

// Whether the overwrite question takes the batch run's default, no: --batch, and neither
// --overwrite nor --keep.
bool overwriteDeclinedByBatch();

// True when the questions about a file (convert one that holds no user records, replace a
// target that reads as a userbase) are declined without a key: a batch run, or keys from no
// keyboard, without --any-records.
bool fileQuestionsDeclinedUnasked();

// False in a batch run: the conversion starts without the start prompt.
bool startPromptShown();
