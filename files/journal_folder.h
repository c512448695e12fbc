// The folder of this user's journals: the first of the journal places (journal_place.h) that
// can be opened, link by link, and that belongs to the effective user with no one else allowed
// to write it. A journal is found there only by the same user's runs.
#pragma once

#include <cstdint>
#include <string>

#include "files/file_system.h"

struct JournalFolder {
  Folder folder;
  std::string path;  // for the report: the folder's path, with the separator that ends it
  std::uint16_t code = 0;
  std::string refusal;  // why there is none, in words, when `folder` is not open
};

// Opens the journal folder, making the folders of its place that are missing (0700) only with
// `make`, each new one's folder flushed so that it survives a power cut. A run that only looks
// for journals makes nothing. Returns kSuccess or the code of the last place tried (with
// `refusal` said); a place that no one has is kPathNotFound.
std::uint16_t openJournalFolder(JournalFolder& journals, bool make);
void closeJournalFolder(JournalFolder& journals);
