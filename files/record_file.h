// Files of fixed-size records, moved a record or a block of whole records at a time with no
// buffering of their own, so that what a write is given is in the file when it returns. The
// rules written once for every build, over the plain operations of file_system.h; the target of
// a conversion has rules of its own over them (target_file.h), which this file knows nothing of:
// a record file that such rules made carries them (RecordFileRules).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "files/file_system.h"

struct RecordFile;

// What a record file made by rules above this file (the target's) takes from them: its closing,
// and the file it stands for in a comparison.
struct RecordFileRules {
  // Closes `file` as closeRecordFile does, the rules' way. Returns an error code.
  std::uint16_t (*close)(RecordFile& file);
  // `info` := the file that `file` stands for when it is compared (sameRecordFile); false when
  // that is the open file itself.
  bool (*comparedAs)(const RecordFile& file, FileInfo& info);
};

// Zero is a file that is not open, so a record file in static storage starts closed.
struct RecordFile {
  std::uintptr_t handle;         // the plain file's handle (file_system.h); 0: not open
  std::uint64_t position;        // byte position of the next record
  std::uint16_t recordSize;      // the size of one record: a failed write is cut back to whole ones
  const RecordFileRules* rules;  // of a file that rules above made; nullptr: a plain one
};

// Opens an existing regular file for reading records from its start. A directory, a device or
// anything that is not a regular file fails with kAccessDenied. Returns an error code.
std::uint16_t openRecordFile(RecordFile& file, std::string_view path, std::uint16_t recordSize);

// Flushes the file to the disk and closes it, checking both: some file systems (network, FUSE)
// report a lost write only there. Returns an error code; the file is closed either way. A file
// with rules is closed by them (of a target, only its new file is closed: it is then removed at
// the end as any unfinished one).
std::uint16_t closeRecordFile(RecordFile& file);

// Closes a file that was only read, with no flush: nothing of it is to reach the disk.
void closeReadRecordFile(RecordFile& file);

// `result` := the position is at or past the file's current size, whole records or not.
std::uint16_t atEnd(const RecordFile& file, bool& result);

// A look before the file is read through: `bytes` := its size now, whole records or not.
// Returns an error code.
std::uint16_t recordFileSize(const RecordFile& file, std::uint64_t& bytes);

// Puts the position back at the file's first byte, so that the next readRecord reads its first
// record again. Returns an error code.
std::uint16_t rewindRecordFile(RecordFile& file);

// Reads one record into `record` (exactly its size in bytes): kDiskReadError when fewer arrive.
std::uint16_t readRecord(RecordFile& file, std::span<std::uint8_t> record);

// Reads from the position until `block` is full or the file ends: `got` the bytes read, whole
// records or not (the caller tells a piece of one at the end).
std::uint16_t readRecords(RecordFile& file, std::span<std::uint8_t> block, std::size_t& got);

// Writes one record, or a block of whole records: kDiskWriteError when the file takes fewer
// bytes (full disk, file size limit, quota); a piece of a record is then cut off again, so the
// file holds the whole records that fitted, and the position stands after them.
std::uint16_t writeRecord(RecordFile& file, std::span<const std::uint8_t> record);
std::uint16_t writeRecords(RecordFile& file, std::span<const std::uint8_t> block);

// 0 when an entry of any kind stands at exactly this path (a dangling link included; no
// wildcards), else the error code of the search.
std::uint16_t findFirstEntry(std::string_view path, std::uint8_t attributeMask);

// What stands at `path`, for saying why an open or a create failed: nothing (or nothing that
// can be looked at), a regular file, a folder, or something else (a device, a pipe, a socket).
// A symbolic link counts as what it points to.
enum class PathKind : std::uint8_t { unknown, file, folder, other };
PathKind pathKind(std::string_view path);

// True when the two open files are one: the same device and inode (volume and file index). A
// file seen through a mirror of its folder is known by its bytes instead (holdsSameBytes,
// target_file.h). A file with rules is compared as they say: of a target opened by
// createRecordFile, the existing target, not its new file; a target that did not exist is no
// file yet and compares false.
bool sameRecordFile(const RecordFile& a, const RecordFile& b);
