#include "app/record_blocks.h"

#include <cstring>

#include "app/program_state.h"
#include "files/record_file.h"
#include "process/error_codes.h"
#include "process/program_end.h"

void readSourceBlocks(void (*takeRecord)(std::size_t place),
                      void (*takeBlock)(std::size_t records)) {
  // A read that gets less than a block has met the end: the loop ends after it.
  std::size_t got = sourceBlock.size();
  CallSite read = CallSite::here();  // where the block was read: a piece of a record stops there
  while (got == sourceBlock.size()) {
    stopOnFailure(readRecords(sourceFile, sourceBlock, got), read = CallSite::here());
    const std::size_t whole = got / kSourceRecordSize;
    for (std::size_t n = 0; n < whole; ++n) {
      std::memcpy(sourceRecord.bytes.data(), sourceBlock.data() + n * kSourceRecordSize,
                  kSourceRecordSize);
      takeRecord(n);
    }
    if (takeBlock != nullptr) takeBlock(whole);
    if (got % kSourceRecordSize != 0) stopOnFailure(kDiskReadError, read);
  }
}
