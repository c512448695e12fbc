// The target of a conversion, USERS.DAT, and which way it is written, decided once over the
// plain operations of file_system.h: replaced (replace_writing.h: a new file beside it, renamed
// over it once whole) wherever that keeps what the old file has, else written in place as a
// rollback journal (journal_writing.h); the backup is a step of its own (backup_step.h). What a
// stop must undo is the one record of undo_record.h.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_system.h"
#include "files/record_file.h"
#include "files/undo_record.h"

// What the opening says before the overwrite question, besides a refusal.
struct TargetNotes {
  // The target's journal, left by a run that did not end, was put back (or found needless):
  // its path, and whether the time of the last change could be set back.
  bool putBackFromJournal = false;
  bool journalDropped = false;
  bool timeNotSetBack = false;
  std::string journal;
  // The target would be written in place, with its journal in a folder a power cut empties.
  bool journalInMemory = false;
  std::string journalFolder;
};

// At the opening, before any question, of the target at `path` (as the operator means it) and
// the userbase open as `source`: its journal put back where a run that died left one (once
// the target's lock is held); refused (with the reason in whyTargetRefused) where a journal of it
// is kept, where it would be written in place but has other hard links or no journal folder
// with room, or where its backup's name is none to write. Returns an error code.
std::uint16_t checkTargetBeforeQuestion(std::string_view path, const RecordFile& source,
                                        TargetNotes& notes);

// Opens `path` as the target of a conversion. An existing target is only opened for writing
// (so a read-only one fails with kAccessDenied, root's run too, as does anything that is no
// regular file) and locked: another conversion writing it gives kSharingViolation. The records
// go to a new file beside it (replace_writing.h), or where the new file cannot have what the
// target has, a sticky folder keeps the target from being replaced, or the folder takes no new
// file, to the target itself (inPlaceCause says why), emptied only by emptyRecordFile. A link
// that is not followed gives kLinkNotFollowed, a loop of links kTooManyLinks. Returns an error
// code; where the rules refuse, whyTargetRefused says why in words.
std::uint16_t createRecordFile(RecordFile& file, std::string_view path, std::uint16_t recordSize);

// The reason in words of the last refusal of checkTargetBeforeQuestion or createRecordFile;
// empty where the code says it.
std::string_view whyTargetRefused();

// Whether another program (the board itself, a scanner) holds the file at `path` open without
// sharing it, so that no conversion could replace it: on Windows; never on POSIX, where no open
// keeps another out. Another conversion shares reading and is not counted.
bool targetInUseByAnotherProgram(std::string_view path);

// Whether createRecordFile would write the existing regular file at `path` in place, its folder
// taking no new file, as far as the permissions tell before anything is made.
bool targetWrittenInPlace(std::string_view path);

// With a suffix, a whole run keeps the old target under its name and the suffix (backup_step.h);
// empty: no backup.
void setTargetBackup(const std::string& suffix);

// Puts the position at the start of the file opened by createRecordFile, emptying it: the new
// file, or in place the target itself, once its journal is whole and flushed. `newSize` is the
// size the whole new file will have and `firstRecord` its first record (empty: none), for the
// journal. A backup that is a copy is written before. Returns an error code.
std::uint16_t emptyRecordFile(RecordFile& file, std::uint64_t newSize,
                              std::span<const std::uint8_t> firstRecord);
std::uint16_t emptyRecordFile(RecordFile& file);

// Ends the target opened by createRecordFile: flushes and closes its new file as closeRecordFile
// does (unless closeRecordFile has done so already), checks once more that the target's name
// names neither `source` nor a standard stream (by identity or bytes), gives the new file the
// target's name in one step and flushes the folder; in place, removes the journal and flushes
// its folder (the commit). The name is taken only as it was found at the opening: a target
// that did not exist then was never asked about, and one that appeared meanwhile gives
// kFileExists. Where the system refuses the rename over an existing target (a mount point,
// another file system), the records are copied from the new file into the target itself, as
// in place, with a journal. A failure at any step keeps the old target (or puts it back) and
// removes the new file; returns an error code. Then the backup takes its name.
std::uint16_t replaceRecordFile(RecordFile& file, const RecordFile& source);

// Undoes what is unfinished (the record of undo_record.h, which the program's end and the
// handlers of ending signals take through FilesEnd, program_end.h): async-signal-safe, safe to
// call more than once.
void discardUnstartedRecordFiles();

// True when the target opened by createRecordFile is a file that standard input, output or
// error is redirected to.
bool isStandardStreamFile(const RecordFile& file);

// True when the existing target opened by createRecordFile holds the same bytes as `source`,
// with the same size and more than none: the userbase seen through a path that keeps no
// identity of it, or a copy. The bytes are compared only when the sizes match.
bool holdsSameBytes(const RecordFile& target, const RecordFile& source);

// Why the target opened by createRecordFile is written in place rather than replaced: none (it
// is replaced); its folder takes no new file; a new file cannot have its owner, its group, or
// its access list or attributes; its folder is sticky and the target another user's (all
// known at the opening); or, known only once replaceRecordFile has tried, the system refused
// the rename.
enum class InPlaceCause : std::uint8_t {
  none,
  folderTakesNoNewFile,
  owner,
  group,
  attributes,
  stickyFolder,
  renameRefused,
};
InPlaceCause inPlaceCause();

// The name in the target's folder that a whole run's old file was left under where it could not
// take the backup's name (empty: none), for the report.
std::string_view backupLeftAside();

// The journal of a target written in place, for the report: its path (empty: none).
std::string_view journalPath();

// Forgets the target and every setting of it, as in a process that has just started: for the
// in-process tests, which run the program many times in one process. Closes nothing.
void forgetTarget();
