// The look at a record file before it is read through, over the plain file operations: the same
// for every build and for the test platform.
#include "files/record_file_size.h"

#include "files/file_system.h"
#include "process/error_codes.h"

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
