// The journal's system in process, as the test sets it (journal_stage.h). (The plain operations
// on folders and locks that only the journal needs are the in-memory file system's, in
// file_system_inprocess.cpp.)
#include "files/file_system.h"
#include "files/journal_place.h"
#include "process/error_codes.h"
#include "tests/app/journal_stage.h"
#include "tests/app/test_platform.h"

JournalStage& journalStage() {
  static JournalStage stage;
  return stage;
}

const std::int64_t kMirrorTimeSlack = 0;  // one clock, one device: no mirror in memory

std::vector<JournalPlace> journalPlaces() { return journalStage().places; }

std::uint16_t freeSpace(const Folder& folder, std::uint64_t& bytes) {
  bytes = 0;
  if (const std::uint16_t code = plainOperation("freeSpace", folder.path)) return code;
  bytes = journalStage().freeBytes;
  return kSuccess;
}

bool emptiedByPowerCut(const Folder&) { return journalStage().inMemory; }

std::string machineId() { return journalStage().machine; }

// A power cut of the in-memory file system is a boot of its own.
std::string bootId() {
  const std::uint64_t boots = testPlatform().files.boots;
  return boots == 0 ? journalStage().boot : journalStage().boot + "+" + std::to_string(boots);
}
