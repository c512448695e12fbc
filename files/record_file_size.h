// A look at an open record file before it is read through: its size as it stands, and the way
// back to its start.
#pragma once

#include <cstdint>

#include "files/record_file.h"

// `bytes` := the file's size now, whole records or not. Returns an error code.
std::uint16_t recordFileSize(const RecordFile& file, std::uint64_t& bytes);

// Puts the position back at the file's first byte, so that the next readRecord reads its first
// record again. Returns an error code.
std::uint16_t rewindRecordFile(RecordFile& file);
