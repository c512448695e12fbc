// What the in-process tests set of the journal's system (journal_place.h) and of the plain
// operations that only the journal needs: where the journals go, the room there, whether a
// power cut empties it, the machine and the boot, whether the file system locks.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "files/journal_place.h"

struct JournalStage {
  // Below the top of the in-memory file system, made where missing: "state/qlmtovel/".
  std::vector<JournalPlace> places = {{"", {"state", "qlmtovel"}}};
  std::uint64_t freeBytes = std::numeric_limits<std::uint64_t>::max();
  bool inMemory = false;
  std::string machine = "machine-1";
  std::string boot = "boot-1";
  bool locking = true;
};

JournalStage& journalStage();

// The journal folder of the default stage, as paths in the in-memory file system begin.
inline constexpr const char* kJournalFolder = "state/qlmtovel/";
