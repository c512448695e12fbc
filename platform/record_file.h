// Files of fixed-size records, moved one record at a time with no buffering of their own, so
// that a record handed to writeRecord is in the file when the call returns.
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

// Opens the file for writing records, creating it when it does not exist, but does not empty
// it yet: an existing file keeps its bytes and its modification time until emptyRecordFile.
// Something that is not a regular file fails with kAccessDenied. Returns an error code.
//
// A file that this call created is removed again when the program ends before
// emptyRecordFile (an abort, a break, a signal, a run-time stop): a run that converts nothing
// leaves no empty file behind.
std::uint16_t createRecordFile(RecordFile& file, std::string_view path, std::uint16_t recordSize);

// Empties the file opened by createRecordFile and puts the position at its start. From here on
// the file is the new one, kept whatever ends the program. Returns an error code.
std::uint16_t emptyRecordFile(RecordFile& file);

// Flushes the file to the disk and closes it, checking both: some file systems (network, FUSE)
// report a lost write only there. Returns an error code; the file is closed either way.
std::uint16_t closeRecordFile(RecordFile& file);

// Removes the file that createRecordFile created, unless it has been emptied for use since, and
// only while it is still the very file created. Async-signal-safe, so the handlers of signals
// that end the process call it too; safe to call more than once.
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
// another spelling of it).
bool namesOpenFile(std::string_view path, const RecordFile& file);
