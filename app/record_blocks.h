// How many records the conversion moves at a time.
#pragma once

#include <cstddef>

#include "records/target_user.h"

// The userbase is read, and USERS.DAT written, this many records at a time: 64 KiB of the
// target's records or a little more, each transfer one system call instead of one a record.
inline constexpr std::size_t kBlockRecords = (65536 + kTargetUserSize - 1) / kTargetUserSize;
