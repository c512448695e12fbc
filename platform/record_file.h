// Files of fixed-size records, moved one record at a time with no buffering of their own, so
// that a record handed to writeRecord is in the file when the call returns. The target of a
// conversion is written as a new file beside it, which takes the target's name only once it
// is whole: until then the old target stays exactly as it was.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// Zero is a file that is not open, so a record file in static storage starts closed. The record
// size is the size of the buffer each read and write is given.
struct RecordFile {
  std::uintptr_t handle;   // the system's handle + 1 (a descriptor, a Windows HANDLE); 0: not open
  std::uint64_t position;  // byte position of the next record
};

// Opens an existing regular file for reading records from its start. A directory, a device or
// anything that is not a regular file fails with kAccessDenied. Returns an error code.
std::uint16_t openRecordFile(RecordFile& file, std::string_view path, std::uint16_t recordSize);

// Opens `path` as the target of a conversion. An existing target is only opened for writing
// (so a read-only one fails with kAccessDenied, as does anything that is no regular file) and
// keeps its bytes, its modification time and its inode; the records go to a new file made
// beside it under a name of its own (new_file_name.h; on POSIX a symbolic link is followed to
// where the file stands, as a hardened kernel follows it, so that the link stays a link),
// which gets what the target has: permission bits, owner and group, access list and extended
// attributes. Where the new file cannot have them (inPlaceCause says why) or the folder takes
// no new file, but the target may be written, the target itself is written, emptied only by
// emptyRecordFile.
//
// A target that another conversion is writing fails with kSharingViolation at once: the lock
// is held until the process ends. A link that is not followed gives kLinkNotFollowed, a loop
// of links kTooManyLinks. Returns an error code.
//
// Until replaceRecordFile, every end of the program (an abort, a break, a signal, a run-time
// stop, the window closed) removes the new file again, through discardUnstartedRecordFiles.
std::uint16_t createRecordFile(RecordFile& file, std::string_view path, std::uint16_t recordSize);

// Puts the position at the start of the file opened by createRecordFile, emptying it: the new
// file, or in place the target itself (which from here on is the new one). Returns an error
// code.
std::uint16_t emptyRecordFile(RecordFile& file);

// Flushes the file to the disk and closes it, checking both: some file systems (network, FUSE)
// report a lost write only there. Returns an error code; the file is closed either way. Of a
// target, only its new file is closed: it is then removed at the end as any unfinished one.
std::uint16_t closeRecordFile(RecordFile& file);

// Ends the target opened by createRecordFile: flushes and closes its new file as closeRecordFile
// does (unless closeRecordFile has done so already), checks once more that the target's name names
// neither `source` nor a standard stream (so that no swap during the run puts the userbase under
// it), gives the new file the target's name in one step and flushes the folder. A failure at any
// step keeps the old target and removes the new file; returns an error code. A target written in
// place is only closed.
std::uint16_t replaceRecordFile(RecordFile& file, const RecordFile& source);

// Removes the new file of a target that replaceRecordFile has not finished, only while it is
// still the very file made. Async-signal-safe: the record files hand it to the handlers of
// signals that end the process, and the program's end calls it; safe to call more than once.
void discardUnstartedRecordFiles();

// `result` := the position is at or past the file's current size, whole records or not.
std::uint16_t atEnd(const RecordFile& file, bool& result);

// Reads one record into `record` (exactly its size in bytes): kDiskReadError when fewer arrive.
std::uint16_t readRecord(RecordFile& file, std::span<std::uint8_t> record);

// Writes one record: kDiskWriteError when the file takes fewer bytes (full disk, file size
// limit, quota); a piece of a record is then cut off again, so the file holds whole records.
std::uint16_t writeRecord(RecordFile& file, std::span<const std::uint8_t> record);

// 0 when an entry of any kind stands at exactly this path (a dangling link included; no
// wildcards), else the error code of the search.
std::uint16_t findFirstEntry(std::string_view path, std::uint8_t attributeMask);

// What stands at `path`, for saying why an open or a create failed: nothing (or nothing that
// can be looked at), a regular file, a folder, or something else (a device, a pipe, a socket).
// A symbolic link counts as what it points to.
enum class PathKind : std::uint8_t { unknown, file, folder, other };
PathKind pathKind(std::string_view path);

// True when `path` names the very file that `file` has open (the same path, a link to it,
// another spelling of it: see sameRecordFile).
bool namesOpenFile(std::string_view path, const RecordFile& file);

// True when the two open files are one: the same device and inode (volume and file index). Of
// a target opened by createRecordFile, the existing target is compared, not its new file; a
// target that did not exist is no file yet and compares false.
bool sameRecordFile(const RecordFile& a, const RecordFile& b);

// True when the existing target opened by createRecordFile holds the same bytes as `source`,
// with the same size and more than none: the userbase seen through a path that keeps no
// identity of it (a mirror that numbers inodes itself or keeps whole seconds), or a copy.
// The bytes are compared only when the sizes match.
bool holdsSameBytes(const RecordFile& target, const RecordFile& source);

// Why the target opened by createRecordFile is written in place rather than replaced by a new
// file: none (it is replaced); its folder takes no new file; a new file cannot have its owner,
// its group, or its access list or attributes; its folder is sticky and the target another
// user's, so no rename may replace it (all known at the opening); or, known only once
// replaceRecordFile has tried, the system refused the rename.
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

// True when the target opened by createRecordFile is a file that standard input, output or
// error is redirected to.
bool isStandardStreamFile(const RecordFile& file);
