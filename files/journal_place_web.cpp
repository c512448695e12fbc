// The web page writes no target in place: its files are in the page's memory, which no journal
// could outlive, so it has no place for one.
#include "files/journal_place.h"

#include <limits>

#include "process/error_codes.h"

std::vector<JournalPlace> journalPlaces() { return {}; }

std::uint16_t freeSpace(const Folder&, std::uint64_t& bytes) {
  bytes = std::numeric_limits<std::uint64_t>::max();
  return kSuccess;
}

bool emptiedByPowerCut(const Folder&) { return true; }

std::string machineId() { return "web"; }

std::string bootId() { return {}; }
