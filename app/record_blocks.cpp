#include "app/record_blocks.h"

#include <cstdint>
#include <span>

#include "app/program_state.h"
#include "files/record_file.h"
#include "process/error_codes.h"
#include "process/program_end.h"

// The block's records lie back to back, as in the file.
static_assert(sizeof(sourceBlock) == kBlockRecords * kSourceUserSize);

void readSourceBlocks(void (*takeRecord)(const SourceUser& record, std::size_t place),
                      void (*takeBlock)(std::size_t records)) {
  const std::span<std::uint8_t> bytes(reinterpret_cast<std::uint8_t*>(sourceBlock.data()),
                                      sizeof sourceBlock);
  // A read that gets less than a block has met the end: the loop ends after it.
  std::size_t got = bytes.size();
  CallSite read = CallSite::here();  // where the block was read: a piece of a record stops there
  while (got == bytes.size()) {
    stopOnFailure(readRecords(sourceFile, bytes, got), read = CallSite::here());
    const std::size_t whole = got / kSourceUserSize;
    for (std::size_t n = 0; n < whole; ++n) takeRecord(sourceBlock[n], n);
    if (takeBlock != nullptr) takeBlock(whole);
    if (got % kSourceUserSize != 0) stopOnFailure(kDiskReadError, read);
  }
}
