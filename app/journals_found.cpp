/*
 * Walks the result of findJournals once and prints two lines per entry, paths in valueColor and
 * fixed words in labelColor.
 */
#include "app/journals_found.h"

#include "app/console_texts.h"
#include "files/journal_recovery.h"

void showJournalsFound() {
  for (const FoundJournal& journal : findJournals()) {
    setTextColor(labelColor);
    writeStatusText(" journal found :");
    setTextColor(valueColor);
    // A line feed in a path shows as "?", so it cannot break the line.
    writeText(shownOnOneLine(journal.path));
    writeLine();
    setTextColor(labelColor);
    if (journal.target.empty()) {
      writeText("  no whole journal: a run stopped while it wrote it");
    } else {
      writeText("  the old bytes of ");
      setTextColor(valueColor);
      writeText(shownOnOneLine(journal.target));
      setTextColor(labelColor);
      writeText(", which a run wrote in place and did not finish");
    }
    writeLine();
  }
  // With no journals the loop sets no colour, so this call does.
  setTextColor(labelColor);
}
