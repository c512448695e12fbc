// What a run finds of the journals that runs before it left (journal_writing.h): each named at
// its start, and the one of its own target put back once it holds the target's lock, where the
// journal is surely of that very file, written by a run that died before its commit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "files/file_system.h"

// A journal in this user's journal folder and the target it holds the old bytes of (its path
// as given then; empty where the journal is no whole one).
struct FoundJournal {
  std::string path;
  std::string target;
};

// Every journal there, looked for without making any folder. A run looks before anything
// else, --list too.
std::vector<FoundJournal> findJournals();

enum class Rollback : std::uint8_t {
  none,            // the target has no journal
  putBack,         // its old bytes are back, and the journal removed
  putBackButTime,  // as putBack, but its time of the last change could not be set back
  dropped,         // the target holds the journal's old bytes already: the journal removed
  kept,            // the journal is kept (`why` says why): no run writes the target in place
};

struct RollbackResult {
  Rollback what = Rollback::none;
  std::string journal;  // its path
  std::string why;
  std::uint16_t code = 0;  // of a put-back that failed (the journal then kept)
};

// With the target's lock held: the journal of the target `name` in `folder`, open as `target`
// (0: nothing stands there) and found as `found`. Put back only when the machine id, the
// resolved path and the inode match (the device too within the same boot: USB, device-mapper,
// NFS and FUSE numbers change between boots), the target is no longer than the new file would
// be, its first record is empty or the stored one, and its time is not older than the
// journal's; and only where the file system locks, so that a lock free means a writer gone.
// A power cut keeps any subset of the unsynced pages and may lose the cut to nothing: so each
// byte of the first record may also be the old one or zero, and the target may be as long as
// the old file was.
RollbackResult rollBackJournalOf(const Folder& folder, const std::string& name, FileHandle target,
                                 const FileInfo& found);
