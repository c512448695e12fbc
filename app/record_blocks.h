// How many records the conversion and the list move at a time.
#pragma once

#include <cstddef>

#include "records/source_user.h"
#include "records/target_user.h"

// The userbase is read, and USERS.DAT written, this many records at a time: 1 MiB of the
// target's records or a little more (1049 records; 1.8 MiB of the userbase's), each transfer
// one system call instead of one a record. A disk takes writes of this size at its pace where
// it takes 64 KiB ones at two thirds of it, and a block is still converted in well under a
// thirtieth of a second, so the progress line and a break are not held back by it.
inline constexpr std::size_t kBlockRecords = (1048576 + kTargetUserSize - 1) / kTargetUserSize;

// The one read loop of a conversion and of a list: reads the source from its position to its
// end a block at a time, and hands each whole record to `takeRecord` where it was read, with
// its place in the block; after the block's records, `takeBlock` (when given) gets their
// count. A source that ends in a piece of a record stops the program there as a read of a
// record that gets too few bytes, at the read that met it, once the whole records before it
// are taken.
void readSourceBlocks(void (*takeRecord)(const SourceUser& record, std::size_t place),
                      void (*takeBlock)(std::size_t records));
