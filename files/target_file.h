// The target of a conversion, USERS.DAT, and the rules of replacing it, written once for every
// build over the plain operations of file_system.h: the records go to a new file beside the
// target, which takes the target's name only once it is whole; until then the old target stays
// exactly as it was, and every end of the program removes the new file again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "files/file_system.h"
#include "files/record_file.h"

// Opens `path` as the target of a conversion. An existing target is only opened for writing
// (so a read-only one fails with kAccessDenied, as does anything that is no regular file) and
// keeps its bytes, its modification time and its inode; the records go to a new file made
// beside it under a name of its own that no file had (new_file_name.h; on POSIX a symbolic
// link is followed to where the file stands, as a hardened kernel follows it, so that the link
// stays a link), which gets what the target has: owner and group, access list and extended
// attributes, permission bits. No other file is opened, locked or removed: a file under a new
// file's name (a killed run's leftover, or anything named so) is left where it is. Where the
// new file cannot have what the target has, a sticky folder keeps the target from being
// replaced, or the folder takes no new file, but the target may be written, the target itself
// is written (inPlaceCause says why), emptied only by emptyRecordFile.
//
// A target that another conversion is writing fails with kSharingViolation at once: the lock
// is held until the process ends. A link that is not followed gives kLinkNotFollowed, a loop
// of links kTooManyLinks. The signals that end the process are held from before the new file
// is made until its removal at the end is set. Returns an error code.
//
// Until replaceRecordFile, every end of the program (an abort, a break, a signal, a run-time
// stop, the window closed) removes the new file again, through discardUnstartedRecordFiles.
std::uint16_t createRecordFile(RecordFile& file, std::string_view path, std::uint16_t recordSize);

// Whether another program (the board itself, a scanner) holds the file at `path` open without
// sharing it, so that no conversion could replace it: on Windows; never on POSIX, where no open
// keeps another out. Another conversion shares reading and is not counted.
bool targetInUseByAnotherProgram(std::string_view path);

// Whether createRecordFile would write the existing regular file at `path` in place, its folder
// taking no new file, as far as the permissions tell before anything is made.
bool targetWrittenInPlace(std::string_view path);

// With a suffix, replaceRecordFile keeps the replaced target under its name and the suffix,
// replacing an older file of that name; empty: no backup.
void setTargetBackup(const std::string& suffix);

// Puts the position at the start of the file opened by createRecordFile, emptying it: the new
// file, or in place the target itself, whose bytes are first copied to a file of mode 0600 in
// the temporary folder (qlmtovel-old-NAME) and flushed: every end of the program before the
// run is whole (discardUnstartedRecordFiles) writes them back, with the old size and time of
// the last change, and removes the copy; a whole run removes it. Returns an error code.
std::uint16_t emptyRecordFile(RecordFile& file);

// Ends the target opened by createRecordFile: flushes and closes its new file as closeRecordFile
// does (unless closeRecordFile has done so already), checks once more that the target's name
// names neither `source` nor a standard stream (so that no swap during the run puts the
// userbase under it, by its identity or its bytes), gives the new file the target's name in one
// step and flushes the folder. The name is taken only as it was found at the opening: a target
// that did not exist then was never asked about, and one that appeared meanwhile gives
// kFileExists. Where the system refuses the rename over an existing target (a sticky folder, a
// mount point, another file system), the records are copied from the new file into the target
// itself (inPlaceCause then says so). A failure at any step keeps the old target and removes
// the new file; returns an error code. A target written in place is only closed.
std::uint16_t replaceRecordFile(RecordFile& file, const RecordFile& source);

// Removes the new file of a target that replaceRecordFile has not finished, only while it is
// still the very file made, and puts the old bytes of a target written in place back.
// Async-signal-safe: the program's end takes it at every end, the handlers of the signals that
// end the process included (FilesEnd, program_end.h); safe to call more than once.
void discardUnstartedRecordFiles();

// True when the target opened by createRecordFile is a file that standard input, output or
// error is redirected to.
bool isStandardStreamFile(const RecordFile& file);

// True when the existing target opened by createRecordFile holds the same bytes as `source`,
// with the same size and more than none: the userbase seen through a path that keeps no
// identity of it (a mirror that numbers inodes itself or keeps whole seconds), or a copy. The
// bytes are compared only when the sizes match.
bool holdsSameBytes(const RecordFile& target, const RecordFile& source);

// Why the target opened by createRecordFile is written in place rather than replaced by a new
// file: none (it is replaced); its folder takes no new file; a new file cannot have its owner,
// its group, or its access list or attributes; its folder is sticky and the target another
// user's (all known at the opening); or, known only once replaceRecordFile has tried, the
// system refused the rename.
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

// What a run that ends before it is whole can say of the target, once the conversion has
// started: nothing (no target before, or not started), that the old target is as it was, that
// its old bytes were put back (written in place), that they could not be (oldCopyPath holds
// them), or, after the rename, that the target is the whole new file.
enum class TargetAfterStop : std::uint8_t { untold, asItWas, putBack, putBackFailed, wholeNew };
TargetAfterStop targetAfterStop();
std::string_view oldCopyPath();

// The line that says so after a run-time stop or a break, with the target's path as given, no
// line end; empty when there is nothing to say. Text made at the opening, so async-signal-safe:
// createRecordFile hands it and discardUnstartedRecordFiles to the program's end (FilesEnd,
// program_end.h), which takes them at every end, the ending signals' handlers included.
std::string_view targetAfterStopLine();

// Forgets the target and every setting of it, as in a process that has just started: for the
// in-process tests, which run the program many times in one process. Closes nothing.
void forgetTarget();
