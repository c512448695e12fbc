/*
 * Measures an open record file and takes it back to its start, working on the descriptor itself
 * and turning a failed call's errno into an error code.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/error_codes.h"
#include "platform/record_file_size.h"

namespace {

// As the record files hand their descriptors out: the descriptor + 1.
int descriptorOf(const RecordFile& file) { return static_cast<int>(file.handle - 1); }

}  // namespace

std::uint16_t recordFileSize(const RecordFile& file, std::uint64_t& bytes) {
  if (file.handle == 0) return kFileNotOpen;
  struct stat status {};
  // Leaves the descriptor's offset where it is; on failure `bytes` keeps its old value.
  if (::fstat(descriptorOf(file), &status) != 0) return errorCodeFor(errno);
  bytes = static_cast<std::uint64_t>(status.st_size);
  return kSuccess;
}

std::uint16_t rewindRecordFile(RecordFile& file) {
  if (file.handle == 0) return kFileNotOpen;
  if (::lseek(descriptorOf(file), 0, SEEK_SET) != 0) return errorCodeFor(errno);
  // Reset only once the seek has succeeded, so both offsets are 0 together.
  file.position = 0;
  return kSuccess;
}
