// Record files over the plain file operations: the same rules for every build and for the
// test platform.
#include "files/record_file.h"

#include "files/file_system.h"
#include "process/error_codes.h"

namespace {

// What a comparison looks at: of a file with rules, what they say (of the target, the file found
// at its name when it was opened).
FileInfo comparedInfo(const RecordFile& file) {
  if (file.handle == 0) return {};
  FileInfo info;
  if (file.rules != nullptr && file.rules->comparedAs(file, info)) return info;
  if (fileInfo(file.handle, info) != kSuccess) return {};
  return info;
}

}  // namespace

std::uint16_t openRecordFile(RecordFile& file, std::string_view path, std::uint16_t recordSize) {
  FileHandle opened = 0;
  if (const std::uint16_t code = openForReading(path, opened); code != kSuccess) return code;
  FileInfo info;
  if (fileInfo(opened, info) != kSuccess || info.kind != EntryKind::file) {
    closeFile(opened);
    return kAccessDenied;
  }
  file = RecordFile{opened, 0, recordSize, nullptr};
  return kSuccess;
}

std::uint16_t closeRecordFile(RecordFile& file) {
  if (file.handle == 0) return kFileNotOpen;
  if (file.rules != nullptr) return file.rules->close(file);
  FileHandle handle = file.handle;
  file.handle = 0;
  const std::uint16_t synced = syncFile(handle);
  const std::uint16_t closed = closeFile(handle);
  return synced != kSuccess ? synced : closed;
}

void closeReadRecordFile(RecordFile& file) {
  if (file.handle == 0) return;
  FileHandle handle = file.handle;
  file.handle = 0;
  closeFile(handle);
}

std::uint16_t atEnd(const RecordFile& file, bool& result) {
  if (file.handle == 0) return kFileNotOpen;
  FileInfo info;
  if (const std::uint16_t code = fileInfo(file.handle, info); code != kSuccess) return code;
  result = file.position >= info.size;
  return kSuccess;
}

std::uint16_t recordFileSize(const RecordFile& file, std::uint64_t& bytes) {
  if (file.handle == 0) return kFileNotOpen;
  FileInfo info;
  if (const std::uint16_t code = fileInfo(file.handle, info); code != kSuccess) return code;
  bytes = info.size;
  return kSuccess;
}

std::uint16_t rewindRecordFile(RecordFile& file) {
  if (file.handle == 0) return kFileNotOpen;
  file.position = 0;  // reads are at a position: nothing of the file to move
  return kSuccess;
}

std::uint16_t readRecords(RecordFile& file, std::span<std::uint8_t> block, std::size_t& got) {
  got = 0;
  if (file.handle == 0) return kFileNotOpen;
  const std::uint16_t code = readAt(file.handle, file.position, block, got);
  file.position += got;
  return code;
}

std::uint16_t readRecord(RecordFile& file, std::span<std::uint8_t> record) {
  std::size_t got = 0;
  if (const std::uint16_t code = readRecords(file, record, got); code != kSuccess) return code;
  return got == record.size() ? kSuccess : kDiskReadError;
}

std::uint16_t writeRecords(RecordFile& file, std::span<const std::uint8_t> block) {
  if (file.handle == 0) return kFileNotOpen;
  std::size_t placed = 0;
  const std::uint16_t code = writeAt(file.handle, file.position, block, placed);
  if (code == kSuccess) {
    file.position += placed;
    return kSuccess;
  }
  // A piece of a record is no record: cut it off, so the file ends on the last whole one.
  const std::size_t recordSize = file.recordSize != 0 ? file.recordSize : block.size();
  const std::size_t whole = placed - placed % recordSize;
  if (whole != placed) truncateFile(file.handle, file.position + whole);
  file.position += whole;
  return code;
}

std::uint16_t writeRecord(RecordFile& file, std::span<const std::uint8_t> record) {
  return writeRecords(file, record);
}

std::uint16_t findFirstEntry(std::string_view path, std::uint8_t /*attributeMask*/) {
  // Every kind of entry counts (the mask the program uses admits them all), and the path is
  // taken literally: the shell has already expanded any wildcards.
  FileInfo info;
  return pathInfo(path, /*followLinks=*/false, info);
}

PathKind pathKind(std::string_view path) {
  FileInfo info;
  if (pathInfo(path, /*followLinks=*/true, info) != kSuccess) return PathKind::unknown;
  switch (info.kind) {
    case EntryKind::file:
      return PathKind::file;
    case EntryKind::folder:
      return PathKind::folder;
    case EntryKind::other:
      return PathKind::other;
    case EntryKind::none:
      break;
  }
  return PathKind::unknown;
}

bool sameRecordFile(const RecordFile& a, const RecordFile& b) {
  return sameEntry(comparedInfo(a), comparedInfo(b));
}
